import QtQuick
import QtQuick.Controls
import Tavrin.App
import Tavrin.Library
import Tavrin.Help
import Tavrin.Playback
import Tavrin.Ui

// The one main window: the menu bar (inside the window, as Linux desktops show it) above the content.
ApplicationWindow {
    id: window

    required property PlayerModel model
    // The application shell's recorder, and the notifications the picture and the mouse monitor send.
    required property PlayerRecordingController recorder
    required property PlayerNotifications notifications
    // Files and addresses handed over from outside, and requests to come to the front.
    property WindowRequests requests
    // What the player remembers between runs; none: nothing is.
    property PlayerLibrary library

    visible: true
    color: "black"
    width: 700
    height: 430 + (menuBar ? menuBar.implicitHeight : 0)

    PlaybackMenuModel {
        id: menuModel
        model: window.model
    }

    menuBar: MenuBar {
        // Full screen shows the picture alone.
        visible: !content.viewModel.isFullScreen
        Menu {
            id: fileMenu
            title: "File"
            delegate: ShortcutMenuItem {}
            onAboutToShow: window.makeMenuLines()
        }
        Menu {
            id: playbackMenu
            title: "Playback"
            delegate: ShortcutMenuItem {}
            onAboutToShow: window.makeMenuLines()
        }
        Menu {
            id: helpMenu
            title: "Help"
            delegate: ShortcutMenuItem {}
            onAboutToShow: window.makeMenuLines()
        }
    }

    // The lines of the menus, made after the window's first frame (the application shell asks for
    // them then: they are not needed before the first picture), or when a menu opens before that.
    // Their keys (Ctrl+O, Ctrl+Q, Ctrl+M) work from then on.
    property QtObject menuLines: null
    function makeMenuLines() {
        if (!menuLines)
            menuLines = menuLinesComponent.createObject(window);
    }
    // An action can be checkable, a submenu has a title; the rest are the menus' own items.
    function addMenuLines(menu, lines) {
        for (let index = 0; index < lines.length; ++index) {
            const line = lines[index];
            if (line.checkable !== undefined)
                menu.addAction(line);
            else if (line.title !== undefined)
                menu.addMenu(line);
            else
                menu.addItem(line);
        }
    }
    Component {
        id: menuLinesComponent
        QtObject {
            readonly property list<QtObject> file: [
                Action {
                    text: "Open Media\u2026"
                    shortcut: "Ctrl+O"
                    onTriggered: window.model.openFile()
                },
                Menu {
                    id: recentMenu
                    title: "Open Recent"
                    enabled: window.library !== null
                    Instantiator {
                        model: window.library ? window.library.recentItems : null
                        delegate: MenuItem {
                            required property int index
                            required property string title
                            text: title.length > 80 ? title.substring(0, 79) + "\u2026" : title
                            onTriggered: window.library.openRecent(index)
                        }
                        onObjectAdded: (index, object) => recentMenu.insertItem(index, object)
                        onObjectRemoved: (index, object) => recentMenu.removeItem(object)
                    }
                    MenuSeparator {}
                    MenuItem {
                        text: "Clear Menu"
                        enabled: window.library !== null && window.library.recentItems.count > 0
                        onTriggered: window.library.recentItems.clear()
                    }
                },
                MenuSeparator {},
                Action {
                    text: "Quit"
                    shortcut: "Ctrl+Q"
                    // As closing the window does.
                    onTriggered: window.close()
                }
            ]
            readonly property list<QtObject> playback: [
                Action {
                    text: menuModel.playbackTitle
                    onTriggered: window.model.togglePlayback()
                },
                Action {
                    text: "Stop"
                    onTriggered: window.model.stop()
                },
                MenuSeparator {},
                Action {
                    text: "Back 5 Seconds"
                    onTriggered: window.model.skip(-5)
                },
                Action {
                    text: "Forward 5 Seconds"
                    onTriggered: window.model.skip(5)
                },
                Action {
                    text: "Back 20 Seconds"
                    onTriggered: window.model.skip(-20)
                },
                Action {
                    text: "Forward 20 Seconds"
                    onTriggered: window.model.skip(20)
                },
                Action {
                    text: "Back 60 Seconds"
                    onTriggered: window.model.skip(-60)
                },
                Action {
                    text: "Forward 60 Seconds"
                    onTriggered: window.model.skip(60)
                },
                Action {
                    text: menuModel.muteTitle
                    shortcut: "Ctrl+M"
                    onTriggered: window.model.toggleMute()
                },
                MenuSeparator {},
                // The keyboard monitor answers these keys (text fields keep them), so the menu only
                // names them.
                HintAction {
                    text: "Next Channel"
                    shortcutHint: "Page Down"
                    enabled: window.model.zapper.canZap
                    onTriggered: window.model.zapper.nextChannel()
                },
                HintAction {
                    text: "Previous Channel"
                    shortcutHint: "Page Up"
                    enabled: window.model.zapper.canZap
                    onTriggered: window.model.zapper.previousChannel()
                },
                HintAction {
                    text: "Last Channel"
                    shortcutHint: "Backspace"
                    enabled: window.model.zapper.canZap
                    onTriggered: window.model.zapper.lastChannel()
                },
                MenuSeparator {},
                Action {
                    text: "Programme Guide"
                    enabled: content.viewModel.networkPanel !== null && content.viewModel.networkPanel.guide.hasGuide
                    onTriggered: content.viewModel.networkPanel.openProgrammeGuide(-1)
                },
                Action {
                    text: "Refresh Guide"
                    enabled: content.viewModel.networkPanel !== null
                             && content.viewModel.networkPanel.guide.hasGuideAddress
                             && !content.viewModel.networkPanel.guide.isLoading
                    onTriggered: content.viewModel.networkPanel.guide.refresh()
                }
            ]
            readonly property list<QtObject> help: [
                Action {
                    text: "Keyboard Shortcuts"
                    onTriggered: {
                        if (!window.shortcutsWindow)
                            window.shortcutsWindow = shortcutsWindowComponent.createObject(window);
                        window.showHelpWindow(window.shortcutsWindow);
                    }
                },
                Action {
                    text: "About TavrinMediaPlayer"
                    onTriggered: {
                        if (!window.aboutWindow)
                            window.aboutWindow = aboutWindowComponent.createObject(window);
                        window.showHelpWindow(window.aboutWindow);
                    }
                }
            ]
            Component.onCompleted: {
                window.addMenuLines(fileMenu, file);
                window.addMenuLines(playbackMenu, playback);
                window.addMenuLines(helpMenu, help);
            }
        }
    }

    // The Help menu's windows, made when first asked for (not before the first picture), belong to
    // this one: closing it quits with them open.
    property Window shortcutsWindow: null
    property Window aboutWindow: null
    Component {
        id: shortcutsWindowComponent
        KeyboardShortcutsWindow {
            objectName: "keyboardShortcutsWindow"
            transientParent: window
        }
    }
    Component {
        id: aboutWindowComponent
        AboutWindow {
            objectName: "aboutWindow"
            transientParent: window
        }
    }

    // Over the middle of this window, as far as the screen allows.
    function showHelpWindow(helpWindow) {
        if (!helpWindow.visible) {
            const area = screen;
            helpWindow.x = Math.max(area.virtualX, Math.min(x + (width - helpWindow.width) / 2,
                                                           area.virtualX + area.desktopAvailableWidth - helpWindow.width));
            helpWindow.y = Math.max(area.virtualY, Math.min(y + (height - helpWindow.height) / 2,
                                                           area.virtualY + area.desktopAvailableHeight - helpWindow.height));
        }
        helpWindow.show();
        helpWindow.raise();
        helpWindow.requestActivate();
    }

    MenuBarSettler {
        menuBar: window.menuBar
    }

    ContentView {
        id: content
        anchors.fill: parent
        model: window.model
        library: window.library
        recorder: window.recorder
        notifications: window.notifications
        contentTopInset: window.menuBar && window.menuBar.visible ? window.menuBar.height : 0
    }

    function comeToFront() {
        if (visibility === Window.Minimized)
            showNormal();
        raise();
        requestActivate();
    }

    Connections {
        target: window.requests
        function onOpenRequested(url) {
            content.viewModel.openURL(url);
        }
        function onRaiseRequested() {
            window.comeToFront();
        }
    }

    Component.onCompleted: comeToFront()
}
