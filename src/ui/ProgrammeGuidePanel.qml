import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin.Ui

// The programme guide of one channel, over the player area: today's and the coming days'
// programmes under day headings, the one on now marked and scrolled to, and the description of the
// one selected. Escape or the close button closes it.
Rectangle {
    id: guidePanel

    required property GuidePanelModel panel

    visible: panel.isOpen
    color: Qt.rgba(0.97, 0.97, 0.97, 0.97)
    border.width: 1
    border.color: Qt.rgba(0, 0, 0, 0.25)
    focus: visible
    Keys.onEscapePressed: panel.close()

    Accessible.role: Accessible.Pane
    Accessible.name: "Programme Guide"

    // Each time the panel opens or changes channel, the list starts at the programme on now.
    Connections {
        target: guidePanel.panel
        function onChannelChanged() {
            programmes.positionViewAtIndex(Math.max(guidePanel.panel.currentRow, 0), ListView.Beginning);
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            StaticText {
                Layout.fillWidth: true
                text: "Programme Guide \u00b7 " + guidePanel.panel.channelName
                font.pixelSize: 13
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                color: palette.windowText
            }
            Button {
                objectName: "closeGuideButton"
                text: "Close"
                font.pixelSize: 10
                implicitHeight: 20
                onClicked: guidePanel.panel.close()
                Accessible.name: "Close the programme guide"
            }
        }

        StaticText {
            Layout.fillWidth: true
            visible: text !== ""
            text: guidePanel.panel.emptyText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: palette.placeholderText
        }

        ListView {
            id: programmes
            objectName: "guideProgrammes"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: guidePanel.panel
            currentIndex: guidePanel.panel.selectedRow
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            section.property: "dayText"
            section.delegate: StaticText {
                required property string section
                width: ListView.view.width
                topPadding: 6
                bottomPadding: 2
                text: section
                font.pixelSize: 11
                font.bold: true
                color: palette.placeholderText
            }
            delegate: ItemDelegate {
                id: line
                required property int index
                required property string timeText
                required property string title
                required property bool isCurrent
                required property string accessibleText
                width: ListView.view.width
                implicitHeight: 24
                highlighted: ListView.isCurrentItem
                onClicked: guidePanel.panel.selectedRow = index
                Accessible.name: accessibleText
                contentItem: RowLayout {
                    spacing: 8
                    Rectangle {
                        Layout.preferredWidth: 3
                        Layout.fillHeight: true
                        radius: 1.5
                        color: line.isCurrent ? (line.highlighted ? palette.highlightedText : palette.highlight)
                                              : "transparent"
                    }
                    Text {
                        Layout.preferredWidth: 56
                        text: line.timeText
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: line.highlighted ? palette.highlightedText
                                                : line.isCurrent ? palette.highlight : palette.placeholderText
                    }
                    Text {
                        Layout.fillWidth: true
                        text: line.title
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: line.isCurrent ? Font.DemiBold : Font.Normal
                        elide: Text.ElideRight
                        color: line.highlighted ? palette.highlightedText : palette.windowText
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.maximumHeight: guidePanel.height / 3
            visible: guidePanel.panel.selectedRow >= 0
            spacing: 3
            StaticText {
                Layout.fillWidth: true
                text: guidePanel.panel.selectedTitle
                font.pixelSize: 12
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                color: palette.windowText
            }
            StaticText {
                Layout.fillWidth: true
                text: guidePanel.panel.selectedTimeText
                font.pixelSize: 11
                color: palette.placeholderText
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                StaticText {
                    objectName: "guideDescription"
                    width: parent.width
                    text: guidePanel.panel.selectedDescription
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                    color: palette.windowText
                }
            }
        }
    }
}
