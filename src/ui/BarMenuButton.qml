import QtQuick
import QtQuick.Controls
import Tavrin.Ui

// A borderless control-bar button that opens the popup menu of `items` under it, or above it when
// the screen has no room below.
AbstractButton {
    id: control

    required property MenuListModel items
    property string help
    readonly property bool isMenuOpen: menu.isOpen

    implicitHeight: 19
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    onClicked: menu.open(control)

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
