import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tavrin.Ui

// A pull-down filter menu: "none" first, then a separator and one item per value when there are
// values. The label shows the current choice.
AbstractButton {
    id: button

    required property string iconSymbol   // symbol of the label and of the unselected "none" item
    required property string noneText     // "Countries" / "Category"
    required property string currentText  // the label
    required property string selectedValue
    required property var values          // what an item selects
    required property var valueTexts      // what an item shows

    signal chose(string value)

    implicitHeight: 26
    leftPadding: 8
    rightPadding: 8
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: currentText
    Accessible.onPressAction: menu.open()
    onClicked: menu.open()

    background: Rectangle {
        radius: 6
        color: palette.base
        border.width: 0.7
        border.color: Qt.alpha(palette.windowText, 0.14)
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
            Layout.fillWidth: true
            text: button.currentText
            font.pixelSize: 12
            color: palette.windowText
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        IconImage {
            name: SystemImages.iconName("chevron.down")
            sourceSize.width: 9
            sourceSize.height: 9
            color: palette.windowText
        }
    }

    Menu {
        id: menu
        y: button.height

        MenuItem {
            text: button.noneText
            icon.name: SystemImages.iconName(button.selectedValue === "" ? "checkmark" : button.iconSymbol)
            onTriggered: button.chose("")
        }
        MenuSeparator {
            visible: button.values.length > 0
            height: visible ? implicitHeight : 0
        }
        Instantiator {
            model: button.values
            delegate: MenuItem {
                required property int index
                required property string modelData
                text: button.valueTexts[index]
                icon.name: SystemImages.iconName(modelData === button.selectedValue ? "checkmark" : "tv")
                onTriggered: button.chose(modelData)
            }
            onObjectAdded: (index, object) => menu.insertItem(index + 2, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
