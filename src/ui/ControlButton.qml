import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl

// A plain control-bar button: a symbolic image on a small rounded plate, its help text as tooltip and
// accessible name. 27 × 19 when prominent, else 23 × 19; the selected plate is darker. Tab reaches
// it (a click leaves the keyboard where it was); Space and Return press it.
AbstractButton {
    id: control

    property string iconName
    property bool prominent: false
    property bool selected: false
    property string help

    implicitWidth: prominent ? 27 : 23
    implicitHeight: 19
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Item {
        IconImage {
            anchors.centerIn: parent
            name: control.iconName
            color: Qt.rgba(0, 0, 0, 0.88)
            width: control.prominent ? 12 : 10.5
            height: width
            sourceSize: Qt.size(width * 2, height * 2)
        }
    }
    background: Rectangle {
        radius: 4
        color: control.selected ? Qt.rgba(0, 0, 0, 0.13) : Qt.rgba(1, 1, 1, 0.42)
        border.color: control.visualFocus ? control.palette.highlight : Qt.rgba(0, 0, 0, 0.14)
        border.width: control.visualFocus ? 1.5 : 0.6
        opacity: control.pressed ? 0.7 : 1
    }

    ToolTip.visible: hovered && help.length > 0
    ToolTip.delay: 700
    ToolTip.text: help

    Accessible.role: Accessible.Button
    Accessible.name: help
    Accessible.onPressAction: control.clicked()
}
