import QtQuick

// A time of the control bar: caption size, monospaced digits, secondary colour.
Text {
    font.family: "monospace"
    font.pixelSize: 10
    color: Qt.rgba(0, 0, 0, 0.55)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
