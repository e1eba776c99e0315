import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin.Library
import Tavrin.Playback
import Tavrin.Ui

// The whole content of the main window: the sidebar column, the player column with the docked (or,
// in full screen, floating) control bar, the toast, the drop target and the recording alerts. State
// and handlers live in ContentViewModel.
Item {
    id: root

    required property PlayerModel model
    // What the player remembers between runs; none: nothing is.
    property PlayerLibrary library: null
    // The application shell's recorder, and where the picture's clicks and the mouse's movements
    // are announced.
    property PlayerRecordingController recorder
    property PlayerNotifications notifications
    // Height of what the window shows above this content (its menu bar).
    property real contentTopInset: 0

    readonly property ContentViewModel viewModel: viewModel

    ContentViewModel {
        id: viewModel
        model: root.model
        library: root.library
        recorder: root.recorder
        notifications: root.notifications
        window: root.Window.window
        contentView: root
    }

    // The window itself is black; nothing is drawn behind the player surface (see PlayerSurface).
    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The sidebar, 245 wide, and its divider. It slides in from the leading edge and fades when
        // the change of showSidebar is animated.
        Item {
            id: sidebarColumn
            objectName: "sidebarColumn"
            readonly property real shownWidth: 246
            Layout.fillHeight: true
            Layout.preferredWidth: viewModel.showsSidebarColumn ? shownWidth : 0
            clip: true
            visible: Layout.preferredWidth > 0
            opacity: viewModel.showsSidebarColumn ? 1 : 0

            Behavior on Layout.preferredWidth {
                NumberAnimation { duration: viewModel.sidebarAnimationSeconds * 1000; easing.type: Easing.InOutQuad }
            }
            Behavior on opacity {
                NumberAnimation { duration: viewModel.sidebarAnimationSeconds * 1000; easing.type: Easing.InOutQuad }
            }

            Rectangle {
                id: sidebar
                anchors.right: divider.left
                width: 245
                height: parent.height
                color: Qt.rgba(0.96, 0.96, 0.96, 0.94)

                Loader {
                    id: sidebarSlot
                    objectName: "sidebarSlot"
                    anchors.fill: parent
                    // Made when the sidebar first shows, not before the first picture; kept from then on.
                    property bool wasShown: false
                    active: viewModel.networkPanel !== null && (wasShown || viewModel.showsSidebarColumn)
                    onActiveChanged: if (active) wasShown = true
                    sourceComponent: NetworkPanel {
                        model: viewModel.networkPanel
                        library: root.library
                    }
                }
            }
            Rectangle {
                id: divider
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: Qt.rgba(0, 0, 0, 0.25)
            }
        }

        // The player column: the player area above the docked bar, or alone in full screen. Anchored
        // rather than laid out: leaving full screen shows the bar while the window manager is still
        // handing the window its size back, and a layout pass of that moment could keep the area at
        // the whole height (the bar below the window) with nothing to lay it out again while the
        // picture is paused; anchors follow every change as it comes.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: dockedControlBar.visible ? dockedControlBar.top : parent.bottom

                PlayerSurface {
                    anchors.fill: parent
                    model: root.model
                    notifications: root.notifications
                    isFullScreen: viewModel.isFullScreen
                    portraitMode: viewModel.portraitMode
                }
                // A press on the picture takes the keyboard from any control (Tab gave it one), so
                // that Space and the arrows are the player's again. It lies over the picture and only
                // watches: the picture's own clicks and drags go on as before.
                Item {
                    anchors.fill: parent
                    PointHandler {
                        onActiveChanged: if (active) root.forceActiveFocus()
                    }
                }

                // The floating bar of full screen: movement fades it in, it fades out by itself.
                Loader {
                    objectName: "floatingControlBar"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 18
                    active: opacity > 0
                    opacity: viewModel.showsFloatingControlBar ? 1 : 0
                    Behavior on opacity {
                        NumberAnimation {
                            duration: viewModel.fullScreen.controlsFadeSeconds * 1000
                            easing.type: viewModel.fullScreen.controlsFadeEasesIn ? Easing.InQuad : Easing.OutQuad
                        }
                    }
                    sourceComponent: PlayerControlBar {
                        content: viewModel
                        radius: 10
                    }
                }
            }

            PlayerControlBar {
                id: dockedControlBar
                objectName: "dockedControlBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 34
                visible: viewModel.showsDockedControlBar
                content: viewModel
            }
        }
    }

    // The guide panel covers the player area beside the sidebar, up to 380 wide.
    Loader {
        objectName: "programmeGuidePanel"
        readonly property real playerLeft: sidebarColumn.visible ? sidebarColumn.width : 0
        x: Math.max(playerLeft, parent.width - width)
        width: Math.min(380, parent.width - playerLeft)
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.bottomMargin: dockedControlBar.visible ? dockedControlBar.height : 0
        active: viewModel.networkPanel !== null && viewModel.networkPanel.guide.panel.isOpen
        sourceComponent: ProgrammeGuidePanel {
            panel: viewModel.networkPanel.guide.panel
        }
    }

    // F11 toggles full screen wherever the focus is (Escape is the full-screen controller's).
    Shortcut {
        sequence: "F11"
        onActivated: viewModel.fullScreen.toggleFullScreen()
    }

    WindowTitleSetter {
        width: 0
        height: 0
        title: root.model.title
        sidebarVisible: viewModel.showSidebar
        contentTopInset: root.contentTopInset
    }

    // Centred on the window, unless that would lay it over the open sidebar: then centred on the
    // player area beside it.
    Toast {
        objectName: "toast"
        readonly property real margin: 14
        readonly property real playerLeft: sidebarColumn.visible ? sidebarColumn.width : 0
        readonly property real leftmost: playerLeft + margin
        readonly property real windowCentred: (parent.width - width) / 2
        x: windowCentred >= leftmost ? windowCentred : playerLeft + (parent.width - playerLeft - width) / 2
        maximumWidth: parent.width - leftmost - margin
        anchors.top: parent.top
        anchors.topMargin: 14
        message: root.model.toastMessage
    }

    DropArea {
        anchors.fill: parent
        onEntered: drag => drag.accepted = drag.hasUrls
        onDropped: drop => {
            if (viewModel.dropURLs(drop.urls))
                drop.accept(Qt.CopyAction);
        }
    }

    RecordingAlerts {
        content: viewModel
    }
}
