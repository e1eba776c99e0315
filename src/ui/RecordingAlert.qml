import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A modal alert over the window content: a title, a message and its buttons, in order. It is open
// while `presented`; closing it in any other way (Escape) reports `dismissed`.
Popup {
    id: alert

    property string title
    property string text
    property bool presented: false
    default property alias buttons: buttonRow.data

    signal dismissed

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(360, parent ? parent.width - 40 : 360)
    modal: true
    padding: 18
    closePolicy: Popup.CloseOnEscape

    onPresentedChanged: presented ? open() : close()
    onClosed: if (presented) dismissed()
    Component.onCompleted: if (presented) open()

    background: Rectangle {
        radius: 10
        color: "#f4f4f4"
        border.color: Qt.rgba(0, 0, 0, 0.2)
    }

    contentItem: ColumnLayout {
        spacing: 10
        Accessible.role: Accessible.AlertMessage
        Accessible.name: alert.title
        Label {
            Layout.fillWidth: true
            text: alert.title
            font.bold: true
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            color: "black"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            Layout.fillWidth: true
            text: alert.text
            wrapMode: Text.Wrap
            font.pixelSize: 11
            horizontalAlignment: Text.AlignHCenter
            color: "black"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        RowLayout {
            id: buttonRow
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
        }
    }
}
