import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin.Ui

// Below the address: the search field, the country and category menus, the count line and the
// channel list. Only rows on screen exist; their logos load as they appear.
ColumnLayout {
    id: section

    required property ChannelListModel channels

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

    RowLayout {
        Layout.fillWidth: true
        spacing: 7
        FilterMenuButton {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            iconSymbol: "globe"
            noneText: "Countries"
            currentText: section.channels.countryMenuText
            selectedValue: section.channels.selectedCountryCode
            values: section.channels.countryCodes
            valueTexts: section.channels.countryNames
            onChose: value => section.channels.selectedCountryCode = value
        }
        FilterMenuButton {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            iconSymbol: "square.grid.2x2"
            noneText: "Category"
            currentText: section.channels.categoryMenuText
            selectedValue: section.channels.selectedCategory
            values: section.channels.categories
            valueTexts: section.channels.categories
            onChose: value => section.channels.selectedCategory = value
        }
    }

    StaticText {
        text: section.channels.countLine
        font.pixelSize: 11
        font.bold: true
        color: palette.placeholderText
    }

    ListView {
        id: list
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 7
        reuseItems: true
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        model: section.channels
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
        }
        delegate: IPTVChannelRow {
            required property int index
            width: ListView.view.width
            onClicked: section.channels.activate(index)
        }
    }
}
