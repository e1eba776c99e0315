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
        // Every item keeps its size and the seek slider takes what remains; in the narrowest bars the
        // gaps close up to 4 points first, for a seek slider of a few dozen points.
        spacing: Math.max(4, Math.min(7, (width - fixedPartsWidth - seekSliderRoom) / 13))
        readonly property real seekSliderRoom: 80
        readonly property real fixedPartsWidth: skipBackwardButton.implicitWidth + playPauseButton.implicitWidth
                                                + stopButton.implicitWidth + skipForwardButton.implicitWidth
                                                + separator.implicitWidth + separator.Layout.leftMargin
                                                + separator.Layout.rightMargin + sidebarButton.implicitWidth
                                                + elapsedLabel.Layout.preferredWidth
                                                + remainingLabel.Layout.preferredWidth + muteButton.implicitWidth
                                                + volumeSlider.Layout.preferredWidth
                                                + recordingControl.implicitWidth
                                                + displayModeButton.implicitWidth + fullScreenButton.implicitWidth

        ControlButton {
            id: skipBackwardButton
            objectName: "skipBackwardButton"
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
            objectName: "stopButton"
            iconName: SystemImages.iconName("stop.fill")
            help: "Stop"
            onClicked: barModel.stop()
        }
        ControlButton {
            id: skipForwardButton
            objectName: "skipForwardButton"
            iconName: SystemImages.iconName("forward.fill")
            help: "Skip forward 10 seconds"
            onClicked: barModel.skipForward()
        }
        Rectangle {
            id: separator
            objectName: "separator"
            Layout.leftMargin: 1
            Layout.rightMargin: 1
            implicitWidth: 1
            implicitHeight: 22
            color: Qt.rgba(0, 0, 0, 0.16)
        }
        ControlButton {
            id: sidebarButton
            objectName: "sidebarButton"
            iconName: SystemImages.iconName("list.bullet")
            selected: barModel.isSidebarShown
            help: "Show or hide sidebar"
            onClicked: barModel.toggleSidebar()
        }
        TimeLabel {
            id: elapsedLabel
            objectName: "elapsedTimeLabel"
            Layout.preferredWidth: 44
            text: barModel.elapsedText
        }
        // Every other part keeps its size, so at the narrowest widths this is only a few dozen
        // pixels: it takes the whole height of the bar for the pointer, and the wheel seeks.
        BarSlider {
            id: seekSlider
            objectName: "seekSlider"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 0
            Layout.fillHeight: true
            from: 0
            to: barModel.seekSliderMaximum
            value: barModel.seekSliderValue
            onMoved: barModel.setSeekValue(value)
            onPressedChanged: barModel.setSeeking(pressed)
            Accessible.name: "Seek"
            // The arrows skip as their shortcuts do, from where the player is.
            Keys.onLeftPressed: barModel.skip(-5)
            Keys.onRightPressed: barModel.skip(5)
            WheelHandler {
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: event => barModel.seekByWheel(event.angleDelta.y !== 0 ? event.angleDelta.y
                                                                                : -event.angleDelta.x)
            }
        }
        TimeLabel {
            id: remainingLabel
            objectName: "remainingTimeLabel"
            Layout.preferredWidth: 52
            text: barModel.remainingText
        }
        ControlButton {
            id: muteButton
            objectName: "muteButton"
            iconName: barModel.muteIcon
            help: "Mute or unmute"
            onClicked: barModel.toggleMute()
        }
        BarSlider {
            id: volumeSlider
            objectName: "volumeSlider"
            Layout.preferredWidth: 78
            from: 0
            to: 1
            value: barModel.volume
            wheelEnabled: true
            stepSize: 0.05
            onMoved: barModel.setVolume(value)
            Accessible.name: "Volume"
        }

        // The recording control: the quality menu when idle, a spinner while preparing, a stop
        // button while recording; disabled while preparing or stopping.
        Item {
            id: recordingControl
            objectName: "recordingControl"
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
                onIsMenuOpenChanged: bar.content.fullScreen.holdControls(this, isMenuOpen)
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
                focusPolicy: Qt.TabFocus
                hoverEnabled: true
                contentItem: RecordingLabel { systemImage: "stop.fill" }
                background: Rectangle {
                    visible: parent.visualFocus
                    color: "transparent"
                    radius: 5
                    border.color: parent.palette.highlight
                    border.width: 1.5
                }
                onClicked: barModel.stopRecording()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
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
            onIsMenuOpenChanged: bar.content.fullScreen.holdControls(this, isMenuOpen)
        }

        ControlButton {
            id: fullScreenButton
            objectName: "fullScreenButton"
            iconName: SystemImages.iconName("arrow.up.left.and.arrow.down.right")
            help: barModel.fullScreenHelp
            onClicked: barModel.toggleFullScreen(bar.Window.window)
        }
    }
}
