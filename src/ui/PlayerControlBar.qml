import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavrin.Ui

// The row of controls under the picture (and, in full screen, floating over it). All state and every
// action is in PlayerControlBarModel; the sidebar flag and the display mode are the window's.
Rectangle {
    id: bar

    required property ContentViewModel content

    // The accent colour of the display-mode label.
    readonly property color accent: "#0a84ff"

    implicitHeight: 34
    color: Qt.rgba(0.93, 0.93, 0.93, 0.97)

    PlayerControlBarModel {
        id: barModel
        content: bar.content
    }

    // The thin divider over the top edge.
    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: Qt.rgba(0, 0, 0, 0.16)
        z: 1
    }

    component RecordingLabel: Rectangle {
        property string systemImage
        implicitWidth: 23
        implicitHeight: 19
        radius: 4
        color: Qt.rgba(1, 1, 1, 0.42)
        border.color: Qt.rgba(1, 0, 0, barModel.isRecording ? 0.65 : 0.2)
        border.width: 0.7
        IconImage {
            anchors.centerIn: parent
            name: SystemImages.iconName(parent.systemImage)
            color: "red"
            width: 11
            height: 11
            sourceSize: Qt.size(22, 22)
        }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 7

        // What the seek slider would have with every part shown: the row less all the other parts
        // and the thirteen spaces between the fourteen parts.
        readonly property real seekRoom: width - 13 * spacing - skipBackwardButton.implicitWidth
                                         - playPauseButton.implicitWidth - stopButton.implicitWidth
                                         - skipForwardButton.implicitWidth - separator.implicitWidth
                                         - separator.Layout.leftMargin - separator.Layout.rightMargin
                                         - sidebarButton.implicitWidth - elapsedLabel.Layout.preferredWidth
                                         - remainingLabel.Layout.preferredWidth - muteButton.implicitWidth
                                         - volumeSlider.Layout.preferredWidth - recordingControl.implicitWidth
                                         - displayModeButton.implicitWidth - fullScreenButton.implicitWidth
        // When that is too little, these give way in this order, each with the space before it: the
        // skip buttons (the arrow keys and the Playback menu skip too), the full-screen button (F11
        // and a double click on the picture), the remaining time, the volume slider.
        readonly property int partsGivingWay: barModel.partsGivingWay(seekRoom, [
            skipBackwardButton.implicitWidth + skipForwardButton.implicitWidth + 2 * spacing,
            fullScreenButton.implicitWidth + spacing,
            remainingLabel.Layout.preferredWidth + spacing,
            volumeSlider.Layout.preferredWidth + spacing
        ])

        ControlButton {
            id: skipBackwardButton
            objectName: "skipBackwardButton"
            visible: row.partsGivingWay < 1
            iconName: SystemImages.iconName("backward.fill")
            help: "Skip back 10 seconds"
            onClicked: barModel.skipBackward()
        }
        ControlButton {
            id: playPauseButton
            objectName: "playPauseButton"
            prominent: true
            iconName: barModel.playPauseIcon
            help: barModel.playPauseHelp
            onClicked: barModel.togglePlayback()
        }
        ControlButton {
            id: stopButton
            iconName: SystemImages.iconName("stop.fill")
            help: "Stop"
            onClicked: barModel.stop()
        }
        ControlButton {
            id: skipForwardButton
            objectName: "skipForwardButton"
            visible: row.partsGivingWay < 1
            iconName: SystemImages.iconName("forward.fill")
            help: "Skip forward 10 seconds"
            onClicked: barModel.skipForward()
        }
        Rectangle {
            id: separator
            Layout.leftMargin: 1
            Layout.rightMargin: 1
            implicitWidth: 1
            implicitHeight: 22
            color: Qt.rgba(0, 0, 0, 0.16)
        }
        ControlButton {
            id: sidebarButton
            iconName: SystemImages.iconName("list.bullet")
            selected: barModel.isSidebarShown
            help: "Show or hide sidebar"
            onClicked: barModel.toggleSidebar()
        }
        TimeLabel {
            id: elapsedLabel
            Layout.preferredWidth: 44
            text: barModel.elapsedText
        }
        BarSlider {
            id: seekSlider
            objectName: "seekSlider"
            Layout.fillWidth: true
            from: 0
            to: barModel.seekSliderMaximum
            value: barModel.seekSliderValue
            onMoved: barModel.setSeekValue(value)
            onPressedChanged: barModel.setSeeking(pressed)
            Accessible.name: "Seek"
        }
        TimeLabel {
            id: remainingLabel
            objectName: "remainingTimeLabel"
            visible: row.partsGivingWay < 3
            Layout.preferredWidth: 52
            text: barModel.remainingText
        }
        ControlButton {
            id: muteButton
            iconName: barModel.muteIcon
            help: "Mute or unmute"
            onClicked: barModel.toggleMute()
        }
        BarSlider {
            id: volumeSlider
            objectName: "volumeSlider"
            visible: row.partsGivingWay < 4
            Layout.preferredWidth: 78
            from: 0
            to: 1
            value: barModel.volume
            onMoved: barModel.setVolume(value)
            Accessible.name: "Volume"
        }

        // The recording control: the quality menu when idle, a spinner while preparing, a stop
        // button while recording; disabled while preparing or stopping.
        Item {
            id: recordingControl
            implicitWidth: 29
            implicitHeight: 19
            enabled: barModel.isRecordingControlEnabled

            BarMenuButton {
                objectName: "recordingMenuButton"
                anchors.fill: parent
                visible: barModel.showsRecordingMenu
                help: "Choose recording quality"
                contentItem: Item {
                    RecordingLabel {
                        anchors.centerIn: parent
                        systemImage: "record.circle"
                    }
                }
                items: barModel.recordingMenu
            }
            BusyIndicator {
                anchors.centerIn: parent
                width: 23
                height: 19
                visible: barModel.showsRecordingSpinner
                running: visible
                Accessible.name: "Preparing recording"
            }
            AbstractButton {
                anchors.centerIn: parent
                width: 23
                height: 19
                visible: barModel.showsRecordingStopButton
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                contentItem: RecordingLabel { systemImage: "stop.fill" }
                onClicked: barModel.stopRecording()
                ToolTip.visible: hovered
                ToolTip.delay: 700
                ToolTip.text: "Stop Recording"
                Accessible.role: Accessible.Button
                Accessible.name: "Stop Recording"
                Accessible.onPressAction: clicked()
            }
        }

        BarMenuButton {
            id: displayModeButton
            objectName: "displayModeMenuButton"
            implicitWidth: 31
            help: "Video display mode"
            contentItem: Item {
                Rectangle {
                    anchors.centerIn: parent
                    width: 25
                    height: 19
                    radius: 4
                    color: barModel.isDisplayModeNormal ? Qt.rgba(1, 1, 1, 0.42)
                                                        : Qt.rgba(bar.accent.r, bar.accent.g, bar.accent.b, 0.2)
                    border.color: barModel.isDisplayModeNormal ? Qt.rgba(0, 0, 0, 0.14)
                                                               : Qt.rgba(bar.accent.r, bar.accent.g, bar.accent.b, 0.55)
                    border.width: 0.7
                    IconImage {
                        anchors.centerIn: parent
                        name: barModel.displayModeIcon
                        color: Qt.rgba(0, 0, 0, 0.88)
                        width: 10.5
                        height: 10.5
                        sourceSize: Qt.size(21, 21)
                    }
                }
            }
            items: barModel.displayModeMenu
        }

        ControlButton {
            id: fullScreenButton
            objectName: "fullScreenButton"
            visible: row.partsGivingWay < 2
            iconName: SystemImages.iconName("arrow.up.left.and.arrow.down.right")
            help: barModel.fullScreenHelp
            onClicked: barModel.toggleFullScreen(bar.Window.window)
        }
    }
}
