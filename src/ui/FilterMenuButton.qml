import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavrin.Ui

// A pull-down filter menu: "none" first, then a separator and one item per value when there are
// values. The label shows the current choice; when that does not fit, `shortText` stands in for
// it (the country's code) or, without one, the middle of the text gives way, so two choices never
// look alike. The whole choice is in the tooltip.
AbstractButton {
    id: button

    required property string iconSymbol   // symbol of the label
    required property string currentText  // the label
    required property MenuListModel items
    // What the label shows when `currentText` does not fit; empty to elide it in the middle.
    property string shortText

    readonly property bool isMenuOpen: menu.isOpen
    readonly property bool isLabelCut: label.text !== currentText || label.truncated

    implicitHeight: 26
    leftPadding: 8
    rightPadding: 8
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: currentText
    Accessible.onPressAction: menu.open(button)
    onClicked: menu.open(button)
    Keys.onSpacePressed: menu.open(button)
    Keys.onReturnPressed: menu.open(button)
    Keys.onDownPressed: menu.open(button)

    PlainToolTip {
        visible: button.hovered && !menu.isOpen
        text: button.currentText
    }

    background: Rectangle {
        radius: 6
        color: palette.base
        border.width: button.visualFocus ? 1.5 : 0.7
        border.color: button.visualFocus ? palette.highlight : Qt.alpha(palette.windowText, 0.14)
    }

    TextMetrics {
        id: fullWidth
        font: label.font
        text: button.currentText
    }

    contentItem: RowLayout {
        spacing: 6
        IconImage {
            name: SystemImages.iconName(button.iconSymbol)
            sourceSize.width: 12
            sourceSize.height: 12
            color: palette.windowText
        }
        Text {
            id: label
            objectName: "filterLabel"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 0
            text: button.shortText.length > 0 && fullWidth.advanceWidth > width ? button.shortText
                                                                               : button.currentText
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: palette.windowText
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
        IconImage {
            name: SystemImages.iconName("chevron.down")
            sourceSize.width: 9
            sourceSize.height: 9
            color: palette.windowText
        }
    }

    PopupMenu {
        id: menu
        items: button.items
        minimumWidth: Math.max(button.width, 200)
    }
}
