import QtQuick
import QtQuick.Controls

// A small slider tinted black: a thin track, filled up to the value, and a round white knob. Tab
// reaches it; the side arrows move it.
Slider {
    id: control

    implicitHeight: 19
    focusPolicy: Qt.TabFocus
    padding: 0
    // The knob's half at either end, less when the slider is so narrow that it would leave no track.
    leftPadding: Math.min(5, width / 4)
    rightPadding: leftPadding

    background: Item {
        x: control.leftPadding
        width: control.availableWidth
        height: control.height
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 4
            radius: 2
            color: Qt.rgba(0, 0, 0, 0.15)
            Rectangle {
                width: control.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: Qt.rgba(0, 0, 0, 0.85)
            }
        }
    }
    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * control.availableWidth - width / 2
        anchors.verticalCenter: parent.verticalCenter
        width: 10
        height: 10
        radius: 5
        color: "white"
        border.color: control.visualFocus ? control.palette.highlight : Qt.rgba(0, 0, 0, control.pressed ? 0.5 : 0.3)
        border.width: control.visualFocus ? 2 : 0.6
    }

    Accessible.role: Accessible.Slider
}
