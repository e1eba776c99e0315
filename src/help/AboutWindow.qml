import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin.Help

// Help > About: the program's name and version, what it is, the libraries it runs on with their
// versions, and the licence. Escape or the button closes it.
Window {
    id: window

    title: "About TavrinMediaPlayer"
    width: 520
    height: 470
    minimumWidth: 400
    minimumHeight: 360
    color: palette.window

    SystemPalette {
        id: palette
        colorGroup: SystemPalette.Active
    }

    Shortcut {
        sequence: "Escape"
        onActivated: window.close()
    }

    component Line: Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: palette.windowText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 18
        spacing: 8

        RowLayout {
            spacing: 12
            Image {
                source: "qrc:/icons/org.tavrin.MediaPlayer.svg"
                sourceSize: Qt.size(48, 48)
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Line {
                    objectName: "aboutName"
                    wrapMode: Text.NoWrap
                    text: ProgramInfo.name
                    font.pixelSize: 20
                    font.bold: true
                }
                Line {
                    objectName: "aboutVersion"
                    wrapMode: Text.NoWrap
                    text: "Version " + ProgramInfo.version
                }
            }
        }
        Line {
            text: ProgramInfo.summary
        }
        Line {
            Layout.topMargin: 6
            text: "Libraries"
            font.bold: true
        }
        GridLayout {
            objectName: "aboutLibraries"
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 16
            rowSpacing: 2
            Repeater {
                model: ProgramInfo.libraries
                delegate: Line {
                    required property var modelData
                    required property int index
                    Layout.row: index
                    Layout.column: 0
                    Layout.fillWidth: false
                    leftPadding: 8
                    text: modelData.name
                }
            }
            Repeater {
                model: ProgramInfo.libraries
                delegate: Line {
                    required property var modelData
                    required property int index
                    Layout.row: index
                    Layout.column: 1
                    text: modelData.version
                }
            }
        }
        Line {
            objectName: "aboutLicence"
            Layout.topMargin: 6
            text: ProgramInfo.licence
        }
        Item {
            Layout.fillHeight: true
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
