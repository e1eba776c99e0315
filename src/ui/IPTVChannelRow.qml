import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavrin.Ui

// One channel of the list: logo tile (or the channel number), name, country and group, play badge.
// The whole card is one button.
AbstractButton {
    id: row

    required property int number
    required property string name
    required property url logoURL
    required property string metadata
    required property string toolTip
    // The channel now playing: accent border, a filled badge, and a strip on its leading edge.
    required property bool isPlaying
    // From the programme guide: the title on now ("" for none) and how far it has run (-1 for none).
    required property string guideTitle
    required property real guideProgress
    // A starred channel: its star stays shown; other rows show theirs while hovered.
    required property bool isFavourite
    // Whether the rows can be starred (a library is there to keep the stars).
    property bool canStar: false

    signal favouriteToggled()

    readonly property bool isHovered: hovered
    readonly property color accent: palette.highlight
    readonly property color primary: palette.windowText

    hoverEnabled: true
    // Tab reaches every row; a click leaves the keyboard where it was, so Space still plays and pauses.
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    padding: 0
    leftPadding: 8
    rightPadding: 8
    topPadding: 7
    bottomPadding: 7

    Accessible.role: Accessible.Button
    Accessible.name: toolTip
    Accessible.description: isPlaying ? "Playing" : ""
    Accessible.onPressAction: clicked()

    PlainToolTip {
        visible: row.hovered
        text: row.toolTip
    }

    background: Item {
        Rectangle {
            // The shadow: black, radius 3, one point down.
            anchors.fill: card
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            radius: 9
            color: "black"
            opacity: row.isHovered ? 0.10 : 0.035
        }
        Rectangle {
            id: card
            anchors.fill: parent
            radius: 9
            color: Qt.alpha(palette.base, row.isHovered ? 1.0 : 0.82)
            border.width: row.isPlaying || row.visualFocus ? 1.5 : 0.8
            border.color: row.visualFocus ? row.accent : row.isPlaying ? Qt.alpha(row.accent, 0.85)
                                        : row.isHovered ? Qt.alpha(row.accent, 0.5) : Qt.alpha(row.primary, 0.10)
        }
        Rectangle {
            objectName: "playingMark"
            visible: row.isPlaying
            x: 0
            anchors.verticalCenter: card.verticalCenter
            width: 3
            height: card.height - 14
            radius: 1.5
            color: row.accent
        }
    }

    contentItem: RowLayout {
        spacing: 9

        Item {
            id: channelLogo
            Layout.preferredWidth: 40
            Layout.preferredHeight: 29
            Layout.alignment: Qt.AlignVCenter

            Rectangle {
                anchors.fill: parent
                radius: 6
                color: Qt.rgba(0, 0, 0, 0.06)
            }
            ChannelLogo {
                id: logo
                anchors.fill: parent
                anchors.margins: 3
                source: row.logoURL
                sourceSize: Qt.size(68, 46)
            }
            Column {
                anchors.centerIn: parent
                spacing: 1
                visible: !logo.isLoaded
                IconImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: SystemImages.iconName("tv.fill")
                    sourceSize.width: 11
                    sourceSize.height: 11
                    color: palette.placeholderText
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: row.number
                    font.pixelSize: 7
                    font.bold: true
                    color: palette.placeholderText
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: "transparent"
                border.width: 0.6
                border.color: Qt.alpha(row.primary, 0.08)
            }
        }

        ColumnLayout {
            // Takes what the tile and the badge leave, however long the name.
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 0
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: row.name
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: row.primary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                objectName: "guideTitle"
                Layout.fillWidth: true
                visible: row.guideTitle.length > 0
                text: row.guideTitle
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: palette.placeholderText
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: "On now: " + text
            }
            Rectangle {
                objectName: "guideProgress"
                Layout.fillWidth: true
                Layout.preferredHeight: 2
                visible: row.guideProgress >= 0
                radius: 1
                color: Qt.alpha(row.primary, 0.10)
                Rectangle {
                    width: parent.width * Math.max(0, row.guideProgress)
                    height: parent.height
                    radius: 1
                    color: Qt.alpha(row.accent, 0.7)
                }
            }
            Text {
                Layout.fillWidth: true
                text: row.metadata
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: palette.placeholderText
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }

        Item {
            Layout.minimumWidth: 3
        }

        // The star stands over the play badge, so that the name keeps the row's width.
        ColumnLayout {
            Layout.alignment: Qt.AlignVCenter
            spacing: 3
            AbstractButton {
                id: star
                objectName: "favouriteButton"
                visible: row.canStar
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                Layout.alignment: Qt.AlignHCenter
                hoverEnabled: true
                // Keeps its place while hidden, so the names do not move under the pointer.
                opacity: row.isFavourite || row.isHovered || hovered ? 1 : 0
                onClicked: row.favouriteToggled()
                Accessible.role: Accessible.Button
                Accessible.name: row.isFavourite ? "Remove from Favourites" : "Add to Favourites"
                Accessible.onPressAction: row.favouriteToggled()
                PlainToolTip {
                    visible: star.hovered
                    text: star.Accessible.name
                }
                contentItem: IconImage {
                    name: SystemImages.iconName(row.isFavourite ? "star.fill" : "star")
                    sourceSize.width: 12
                    sourceSize.height: 12
                    color: row.isFavourite ? "#e0a100" : (star.hovered ? row.accent : palette.placeholderText)
                }
            }
            Rectangle {
                Layout.preferredWidth: 23
                Layout.preferredHeight: 23
                Layout.alignment: Qt.AlignHCenter
                radius: 11.5
                color: row.isHovered || row.isPlaying ? row.accent : Qt.alpha(row.accent, 0.12)
                IconImage {
                    anchors.centerIn: parent
                    name: SystemImages.iconName("play.fill")
                    sourceSize.width: 9
                    sourceSize.height: 9
                    color: row.isHovered || row.isPlaying ? "white" : row.accent
                }
            }
        }
    }
}
