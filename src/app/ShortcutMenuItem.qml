import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A menu item that also shows its action's shortcut, as desktop menus do.
MenuItem {
    id: item

    readonly property string shortcutText: action && action.shortcutHint ? action.shortcutHint
                                           : action && action.shortcut ? action.shortcut.toString() : ""

    contentItem: RowLayout {
        spacing: 24
        Label {
            Layout.fillWidth: true
            text: item.text
            color: item.highlighted ? item.palette.highlightedText : item.palette.windowText
        }
        Label {
            visible: item.shortcutText.length > 0
            text: item.shortcutText
            opacity: 0.6
            color: item.highlighted ? item.palette.highlightedText : item.palette.windowText
        }
    }
}
