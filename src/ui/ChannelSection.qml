import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin.Ui

// Below the address: the search field, the country and category menus, the count line and the
// channel list. Only rows on screen exist; their logos load as they appear.
ColumnLayout {
    id: section

    required property ChannelListModel channels
    required property ProgrammeGuide guide

    // "Programme Guide" was pressed, with the row selected in the list (-1 for none).
    signal programmeGuideRequested(int selectedRow)
    // Whether the channels can be starred (a library keeps the stars).
    property bool canStar: false

    spacing: 10

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 3
        Layout.bottomMargin: 3
        implicitHeight: 1
        color: Qt.alpha(palette.windowText, 0.12)
    }

    TextField {
        Layout.fillWidth: true
        placeholderText: "Search channels"
        text: section.channels.channelSearch
        onTextEdited: section.channels.channelSearch = text
        Accessible.name: "Search channels"
    }

    CheckBox {
        objectName: "searchTitlesOnNow"
        Layout.topMargin: -6
        Layout.bottomMargin: -6
        visible: section.guide.hasGuide
        text: "Search programmes on now"
        font.pixelSize: 10
        checked: section.guide.searchesTitles
        onToggled: section.guide.searchesTitles = checked
        focusPolicy: Qt.TabFocus
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 7
        visible: section.guide.hasGuideAddress
        Button {
            objectName: "programmeGuideButton"
            Layout.fillWidth: true
            text: "Programme Guide"
            font.pixelSize: 10
            font.weight: Font.DemiBold
            implicitHeight: 20
            enabled: section.guide.hasGuide
            focusPolicy: Qt.TabFocus
            onClicked: section.programmeGuideRequested(list.currentIndex)
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
        Button {
            objectName: "refreshGuideButton"
            Layout.fillWidth: true
            text: "Refresh Guide"
            font.pixelSize: 10
            implicitHeight: 20
            enabled: !section.guide.isLoading
            focusPolicy: Qt.TabFocus
            onClicked: section.guide.refresh()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
        }
    }

    StaticText {
        objectName: "guideProgress"
        Layout.fillWidth: true
        Layout.topMargin: -4
        visible: text !== ""
        text: section.guide.progressText
        font.pixelSize: 10
        color: palette.placeholderText
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 7
        FilterMenuButton {
            objectName: "countryMenuButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            iconSymbol: "globe"
            currentText: section.channels.countryMenuText
            // Two countries whose names start alike stay apart by their codes.
            shortText: section.channels.selectedCountryCode
            items: section.channels.countryMenu
        }
        FilterMenuButton {
            objectName: "categoryMenuButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            iconSymbol: "square.grid.2x2"
            currentText: section.channels.categoryMenuText
            items: section.channels.categoryMenu
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        // However large the counts, the line stays within the sidebar: the heading gives way first,
        // the figures are never cut.
        RowLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 0
            spacing: 0
            Accessible.role: Accessible.StaticText
            Accessible.name: section.channels.countLine
            StaticText {
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                text: "IPTV CHANNELS  \u00B7  "
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.bold: true
                elide: Text.ElideRight
                color: palette.placeholderText
                Accessible.ignored: true
            }
            StaticText {
                text: section.channels.countFigures
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.bold: true
                color: palette.placeholderText
                Accessible.ignored: true
            }
        }
        Button {
            objectName: "favouritesToggle"
            visible: section.canStar
            text: "Favourites"
            checkable: true
            checked: section.channels.showFavouritesOnly
            onToggled: section.channels.showFavouritesOnly = checked
            font.pixelSize: 10
            implicitHeight: 18
            topPadding: 0
            bottomPadding: 0
            leftPadding: 6
            rightPadding: 6
            Accessible.name: "Favourites"
            Accessible.checkable: true
            Accessible.checked: checked
        }
    }

    ListView {
        id: list
        objectName: "channelList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 7
        reuseItems: true
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        model: section.channels
        // The channel playing stays in sight while the user changes channels.
        Connections {
            target: section.channels
            function onRevealRow(row) {
                list.positionViewAtIndex(row, ListView.Contain);
            }
        }
        // Shown for as long as the list is longer than its view, not only while it moves.
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            objectName: "channelScrollBar"
            policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        delegate: IPTVChannelRow {
            required property int index
            width: ListView.view.width - (scrollBar.policy === ScrollBar.AlwaysOn ? scrollBar.width + 2 : 0)
            canStar: section.canStar
            onFavouriteToggled: section.channels.toggleFavourite(index)
            onClicked: {
                // The keys that change channels work once the focus is out of the address and
                // search fields; a click on a row takes it there (without a focus ring).
                forceActiveFocus(Qt.MouseFocusReason);
                section.channels.activate(index);
            }
        }

        Text {
            objectName: "noChannelsMatch"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 24
            width: parent.width
            visible: list.count === 0
            text: "No channels match"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: palette.placeholderText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
