import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavrin.Library
import Tavrin.Ui

// The sidebar: a network address (stream, video-service link or playlist) with an optional name,
// the local playlist import, and once a playlist is loaded, its channels.
Item {
    id: panel

    required property NetworkPanelModel model
    // What the player remembers; without it the panel offers no saved playlists and no stars.
    property PlayerLibrary library: null

    // Lets the window move the focus into the address field (sidebar shown, clear button).
    function focusAddress() {
        addressField.forceActiveFocus()
    }

    ColumnLayout {
    anchors.fill: parent
    anchors.margins: 14
    spacing: 10

    // The header has a line of its own: beside the buttons a wide desktop font left it too little
    // room for one line.
    StaticText {
        objectName: "networkStreamHeader"
        Layout.fillWidth: true
        text: "NETWORK STREAM"
        textFormat: Text.PlainText
        font.pixelSize: 10
        font.bold: true
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        elide: Text.ElideRight
        color: palette.placeholderText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: -4
        spacing: 6
        AbstractButton {
            id: nameToggle
            implicitWidth: 27
            implicitHeight: 21
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onHoveredChanged: panel.model.movieNameToggleHovered = hovered
            onClicked: panel.model.toggleMovieName()
            PlainToolTip {
                visible: nameToggle.hovered
                text: panel.model.movieNameToggleToolTip
            }
            Accessible.role: Accessible.Button
            Accessible.name: panel.model.movieNameToggleToolTip
            Accessible.onPressAction: panel.model.toggleMovieName()
            readonly property bool accented: panel.model.movieNameToggleHovered || panel.model.showMovieName
            background: Rectangle {
                radius: 5
                color: panel.model.movieNameToggleHovered ? Qt.alpha(palette.highlight, 0.12)
                                                          : Qt.alpha(palette.windowText, 0.045)
                border.width: nameToggle.visualFocus ? 1.5 : 0.7
                border.color: nameToggle.visualFocus ? palette.highlight
                              : panel.model.movieNameToggleHovered ? Qt.alpha(palette.highlight, 0.45)
                                                                   : Qt.alpha(palette.windowText, 0.12)
            }
            contentItem: Item {
                IconImage {
                    anchors.centerIn: parent
                    name: SystemImages.iconName("chevron.right")
                    sourceSize.width: 9
                    sourceSize.height: 9
                    rotation: panel.model.showMovieName ? 90 : 0
                    color: nameToggle.accented ? palette.highlight : palette.placeholderText
                    Behavior on rotation {
                        NumberAnimation {
                            duration: 160
                            easing.type: Easing.InOutQuad
                        }
                    }
                }
            }
        }
        Button {
            text: "Local M3U"
            font.pixelSize: 10
            font.weight: Font.DemiBold
            implicitHeight: 18
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            leftPadding: 6
            rightPadding: 6
            topPadding: 0
            bottomPadding: 0
            focusPolicy: Qt.TabFocus
            onClicked: panel.model.importLocalPlaylist()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            ToolTip.visible: hovered
            ToolTip.delay: 700
            ToolTip.text: "Import a local M3U playlist"
            Accessible.name: "Import a local M3U playlist"
            Accessible.onPressAction: panel.model.importLocalPlaylist()
        }
        Button {
            text: panel.model.openButtonText
            highlighted: true
            enabled: !panel.model.isLoading
            font.pixelSize: 10
            font.weight: Font.DemiBold
            implicitHeight: 18
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            leftPadding: 6
            rightPadding: 6
            topPadding: 0
            bottomPadding: 0
            focusPolicy: Qt.TabFocus
            onClicked: panel.model.openStream()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            ToolTip.visible: hovered
            ToolTip.delay: 700
            ToolTip.text: "Open the stream manually"
            Accessible.name: "Open the stream manually"
            Accessible.onPressAction: panel.model.openStream()
        }
        Item {
            Layout.fillWidth: true
        }
    }

    TextField {
        id: nameField
        Layout.fillWidth: true
        visible: opacity > 0
        opacity: panel.model.showMovieName ? 1 : 0
        Layout.preferredHeight: panel.model.showMovieName ? implicitHeight : 0
        placeholderText: "Movie or Playlist Name (optional)"
        text: panel.model.movieName
        onTextEdited: panel.model.movieName = text
        onAccepted: panel.model.submitMovieName()
        Accessible.name: "Movie or Playlist Name (optional)"
        Behavior on opacity {
            NumberAnimation {
                duration: 160
                easing.type: Easing.InOutQuad
            }
        }
        Behavior on Layout.preferredHeight {
            NumberAnimation {
                duration: 160
                easing.type: Easing.InOutQuad
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 22
        radius: 5
        color: palette.base
        border.width: 0.7
        border.color: Qt.alpha(palette.windowText, 0.22)

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 7
            anchors.rightMargin: 3
            spacing: 2
            TextField {
                id: addressField
                objectName: "addressField"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: 0
                // The placeholder is shown whole: the field's text is made as small as it needs.
                // (with room for the rounding of sizes to what the font renders).
                font.pointSize: Math.max(6, Qt.application.font.pointSize
                                         * Math.min(1, width / (placeholderWidth.advanceWidth * 1.1 + 2)))
                TextMetrics {
                    id: placeholderWidth
                    // At the desktop's own font, as the field would otherwise draw it.
                    text: addressField.placeholderText
                }
                Layout.fillHeight: true
                background: null
                padding: 0
                verticalAlignment: TextInput.AlignVCenter
                placeholderText: "Supports YouTube, .m3u8 and .m3u"
                text: panel.model.address
                onTextChanged: panel.model.address = text
                onAccepted: panel.model.openStream()
                onActiveFocusChanged: panel.model.isStreamAddressFocused = activeFocus
                Accessible.name: "Supports YouTube, .m3u8 and .m3u"
                Connections {
                    target: panel.model
                    function onIsStreamAddressFocusedChanged() {
                        if (panel.model.isStreamAddressFocused)
                            addressField.forceActiveFocus()
                        else if (addressField.activeFocus)
                            addressField.focus = false
                    }
                }
            }
            AbstractButton {
                id: clearButton
                implicitWidth: 18
                implicitHeight: 18
                focusPolicy: Qt.TabFocus
                onClicked: panel.model.clearNetworkStream()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    visible: clearButton.visualFocus
                    color: "transparent"
                    radius: 9
                    border.color: palette.highlight
                    border.width: 1.5
                }
                ToolTip.visible: hovered
                ToolTip.delay: 700
                ToolTip.text: "Clear playlist and stop network playback"
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: "Clear playlist and stop network playback"
                Accessible.onPressAction: panel.model.clearNetworkStream()
                // A cross on a filled circle, the desktop's clear-entry look.
                contentItem: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: 13
                        height: 13
                        radius: 6.5
                        color: palette.placeholderText
                    }
                    IconImage {
                        anchors.centerIn: parent
                        name: SystemImages.iconName("xmark.circle.fill")
                        sourceSize.width: 9
                        sourceSize.height: 9
                        color: palette.base
                    }
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        visible: panel.library !== null
        spacing: 6
        Button {
            id: savedButton
            objectName: "savedPlaylistsButton"
            text: "Saved Playlists"
            font.pixelSize: 10
            implicitHeight: 20
            leftPadding: 6
            rightPadding: 6
            enabled: panel.library !== null && panel.library.savedPlaylists.count > 0
            onClicked: savedMenu.popup(savedButton, 0, savedButton.height)
            Accessible.name: "Saved Playlists"
            Accessible.onPressAction: savedMenu.popup(savedButton, 0, savedButton.height)
        }
        Button {
            objectName: "refreshPlaylistButton"
            text: "Refresh Playlist"
            font.pixelSize: 10
            implicitHeight: 20
            leftPadding: 6
            rightPadding: 6
            enabled: panel.library !== null && panel.library.canRefreshPlaylist && !panel.library.isRefreshing
            onClicked: panel.library.refreshPlaylist()
            Accessible.name: "Refresh Playlist"
            Accessible.onPressAction: panel.library.refreshPlaylist()
        }
        Item {
            Layout.fillWidth: true
        }
    }

    // Choosing a saved list loads it; below them, what can be done to each.
    Menu {
        id: savedMenu
        Instantiator {
            model: panel.library ? panel.library.savedPlaylists : null
            delegate: MenuItem {
                required property string menuName
                required property string address
                required property string detail
                text: menuName + "  \u00B7  " + detail
                onTriggered: panel.library.openSavedPlaylist(address)
            }
            onObjectAdded: (index, object) => savedMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => savedMenu.removeItem(object)
        }
        MenuSeparator {}
        SavedPlaylistChoice {
            title: "Rename\u2026"
            onChosen: (name, address) => textDialog.ask("Rename Playlist", "Name", name,
                                                        text => panel.library.savedPlaylists.rename(address, text))
        }
        SavedPlaylistChoice {
            title: "Set Guide Address\u2026"
            onChosen: (name, address) => textDialog.ask("Set Guide Address", "Guide (XMLTV) address of " + name,
                                                        panel.library.savedPlaylists.guideAddress(address),
                                                        text => panel.library.savedPlaylists.setGuideAddress(address, text))
        }
        SavedPlaylistChoice {
            title: "Remove"
            onChosen: (name, address) => panel.library.removeSavedPlaylist(address)
        }
    }

    // A submenu naming each saved list; choosing one hands it on.
    component SavedPlaylistChoice: Menu {
        id: choice
        signal chosen(string name, string address)
        Instantiator {
            model: panel.library ? panel.library.savedPlaylists : null
            delegate: MenuItem {
                required property string name
                required property string menuName
                required property string address
                text: menuName
                onTriggered: choice.chosen(name, address)
            }
            onObjectAdded: (index, object) => choice.insertItem(index, object)
            onObjectRemoved: (index, object) => choice.removeItem(object)
        }
    }

    // Asks for one line of text (a playlist's name, its guide address).
    Dialog {
        id: textDialog
        property var acceptText: null
        function ask(heading, fieldLabel, value, onAccept) {
            title = heading
            fieldName.text = fieldLabel
            field.text = value
            acceptText = onAccept
            open()
            field.forceActiveFocus()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(360, parent ? parent.width - 40 : 360)
        modal: true
        standardButtons: Dialog.Ok | Dialog.Cancel
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 6
            Label {
                id: fieldName
                Layout.fillWidth: true
            }
            TextField {
                id: field
                Layout.fillWidth: true
                Accessible.name: fieldName.text
                onAccepted: textDialog.accept()
            }
        }
        onAccepted: if (acceptText) acceptText(field.text)
    }

    StaticText {
        Layout.fillWidth: true
        visible: text !== ""
        text: panel.model.loadingProgressText
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: palette.placeholderText
    }

    StaticText {
        Layout.fillWidth: true
        visible: panel.model.errorMessage !== ""
        text: panel.model.errorMessage
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: "red"
    }

    ChannelSection {
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: panel.model.hasChannels
        channels: panel.model.channels
        guide: panel.model.guide
        onProgrammeGuideRequested: selectedRow => panel.model.openProgrammeGuide(selectedRow)
        canStar: panel.library !== null
    }

    Item {
        // Keeps the panel at the top while there is no channel list.
        Layout.fillHeight: !panel.model.hasChannels
    }
}
}
