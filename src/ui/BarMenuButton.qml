import QtQuick
import QtQuick.Controls

// A borderless control-bar button that opens `menu` under itself.
AbstractButton {
    id: control

    property Menu menu
    property string help

    implicitHeight: 19
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    onClicked: menu.popup(control, 0, control.height + 2)

    ToolTip.visible: hovered && help.length > 0 && !(menu && menu.visible)
    ToolTip.delay: 700
    ToolTip.text: help

    Accessible.role: Accessible.ButtonMenu
    Accessible.name: help
    Accessible.onPressAction: control.clicked()
}
