import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin.Help

// Help > Keyboard Shortcuts: every key the program answers, grouped by where it works. Escape or
// the button closes it.
Window {
    id: window

    title: "Keyboard Shortcuts"
    width: 600
    height: 560
    minimumWidth: 420
    minimumHeight: 300
    color: palette.window

    SystemPalette {
        id: palette
        colorGroup: SystemPalette.Active
    }

    Shortcut {
        sequence: "Escape"
        onActivated: window.close()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        ListView {
            id: list
            objectName: "shortcutList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: KeyboardShortcutList {}
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            section.property: "section"
            section.delegate: Text {
                required property string section
                width: ListView.view.width
                topPadding: 10
                bottomPadding: 4
                text: section
                textFormat: Text.PlainText
                font.bold: true
                color: palette.windowText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            delegate: RowLayout {
                required property string keys
                required property string action
                width: ListView.view.width - 12
                spacing: 12
                Text {
                    Layout.preferredWidth: Math.round(list.width * 0.42)
                    Layout.alignment: Qt.AlignTop
                    leftPadding: 8
                    text: parent.keys
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.weight: Font.DemiBold
                    color: palette.windowText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    text: parent.action
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: palette.windowText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Button {
            Layout.alignment: Qt.AlignRight
            text: "Close"
            focusPolicy: Qt.TabFocus
            onClicked: window.close()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Accessible.name: text
        }
    }
}
