import QtQuick
import QtQuick.Controls
import Tavrin.Ui

// A borderless control-bar button that opens the popup menu of `items` under it, or above it when
// the screen has no room below. Tab reaches it; Space, Return and the down arrow open the menu.
AbstractButton {
    id: control

    required property MenuListModel items
    property string help
    readonly property bool isMenuOpen: menuSlot.item !== null && menuSlot.item.isOpen

    // The menu's window is made when it first opens, not before the first picture.
    function openMenu() {
        menuSlot.active = true;
        menuSlot.item.open(control);
    }

    implicitHeight: 19
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    onClicked: openMenu()
    Keys.onReturnPressed: openMenu()
    Keys.onEnterPressed: openMenu()
    Keys.onDownPressed: openMenu()

    // The keyboard's mark; the bar draws the button's own plate.
    background: Rectangle {
        visible: control.visualFocus
        color: "transparent"
        radius: 5
        border.color: control.palette.highlight
        border.width: 1.5
    }

    PlainToolTip {
        visible: control.hovered && control.help.length > 0 && !control.isMenuOpen
        text: control.help
    }

    Accessible.role: Accessible.ButtonMenu
    Accessible.name: help
    Accessible.onPressAction: control.openMenu()

    Loader {
        id: menuSlot
        active: false
        sourceComponent: PopupMenu {
            items: control.items
            minimumWidth: 160
        }
    }
}
