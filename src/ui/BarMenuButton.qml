import QtQuick
import QtQuick.Controls
import Tavrin.Ui

// A borderless control-bar button that opens the popup menu of `items` under it, or above it when
// the screen has no room below. Tab reaches it; Space, Return and the down arrow open the menu.
AbstractButton {
    id: control

    required property MenuListModel items
    property string help
    readonly property bool isMenuOpen: menu.isOpen

    implicitHeight: 19
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    onClicked: menu.open(control)
    Keys.onReturnPressed: menu.open(control)
    Keys.onEnterPressed: menu.open(control)
    Keys.onDownPressed: menu.open(control)

    // The keyboard's mark; the bar draws the button's own plate.
    background: Rectangle {
        visible: control.visualFocus
        color: "transparent"
        radius: 5
        border.color: control.palette.highlight
        border.width: 1.5
    }

    PlainToolTip {
        visible: control.hovered && control.help.length > 0 && !menu.isOpen
        text: control.help
    }

    Accessible.role: Accessible.ButtonMenu
    Accessible.name: help
    Accessible.onPressAction: menu.open(control)

    PopupMenu {
        id: menu
        items: control.items
        minimumWidth: 160
    }
}
