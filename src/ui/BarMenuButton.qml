import QtQuick
import QtQuick.Controls

// A borderless control-bar button that opens `menu` next to itself.
AbstractButton {
    id: control

    property Menu menu
    property string help

    implicitHeight: 19
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    // Below the button when the window has room for the menu there, else above it.
    onClicked: {
        const bottom = control.mapToItem(null, 0, control.height + 2 + menu.implicitHeight).y;
        menu.popup(control, 0, bottom <= control.Window.height ? control.height + 2 : -menu.implicitHeight - 2);
    }

    ToolTip.visible: hovered && help.length > 0 && !(menu && menu.visible)
    ToolTip.delay: 700
    ToolTip.text: help

    Accessible.role: Accessible.ButtonMenu
    Accessible.name: help
    Accessible.onPressAction: control.clicked()
}
