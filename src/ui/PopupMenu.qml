import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import Tavrin.Ui

// A menu in its own popup window, showing the lines of `items`. Only the lines on screen exist, so
// a menu of any length opens at once; a menu longer than the screen scrolls. The keyboard: arrows,
// Page Up/Down, Home/End move the highlight, Return chooses, Escape closes, typed letters jump to
// the next item that starts with them. Choosing an item closes the menu, then `items` reports it.
PopupMenuWindow {
    id: menu

    required property MenuListModel items
    // The narrowest the menu is; it widens to its longest line on screen, up to `maximumWidth`.
    property real minimumWidth: 180
    property real maximumWidth: 420

    // The menu's text and colours: the application's own, as its other controls have them.
    property font font: Qt.application.font
    readonly property SystemPalette colors: SystemPalette {
        colorGroup: SystemPalette.Active
    }

    property real widestLine: 0
    // Where the pointer was last seen over a line, in the menu's coordinates.
    property point pointerPoint: Qt.point(-1, -1)
    readonly property real lineHeight: Math.ceil(metrics.height) + 10
    readonly property real separatorHeight: 9
    readonly property real padding: 4

    function open(anchor) {
        items.resetTypeAhead();
        pointerPoint = Qt.point(-1, -1);
        // As desktop menus do, nothing is highlighted until the pointer or a key moves; a long
        // menu opens scrolled to the current choice.
        list.currentIndex = -1;
        popup(anchor);
        list.positionViewAtIndex(Math.max(items.initialRow(), 0), ListView.Contain);
        list.forceActiveFocus();
    }

    function choose(row) {
        dismiss();
        items.trigger(row);
    }

    preferredSize: Qt.size(Math.min(Math.max(minimumWidth, widestLine + 2 * padding), maximumWidth),
                           (items.count - items.separatorCount) * lineHeight
                           + items.separatorCount * separatorHeight + 2 * padding)

    onDismissed: items.resetTypeAhead()

    FontMetrics {
        id: metrics
        font: menu.font
    }

    Rectangle {
        anchors.fill: parent
        color: menu.colors.window
        border.color: Qt.darker(menu.colors.window, 1.45)
        border.width: 1

        ListView {
            id: list
            objectName: "popupMenuList"
            anchors.fill: parent
            anchors.margins: menu.padding
            clip: true
            focus: true
            model: menu.items
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: false
            highlightMoveDuration: 0
            currentIndex: -1
            reuseItems: true

            Accessible.role: Accessible.PopupMenu

            ScrollBar.vertical: ScrollBar {
                policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Keys.onPressed: event => {
                const page = Math.max(1, Math.floor(list.height / menu.lineHeight) - 1);
                switch (event.key) {
                case Qt.Key_Down:
                    list.currentIndex = menu.items.stepRow(list.currentIndex, 1);
                    break;
                case Qt.Key_Up:
                    list.currentIndex = menu.items.stepRow(list.currentIndex, -1);
                    break;
                case Qt.Key_PageDown:
                    list.currentIndex = menu.items.stepRow(list.currentIndex, page);
                    break;
                case Qt.Key_PageUp:
                    list.currentIndex = menu.items.stepRow(list.currentIndex, -page);
                    break;
                case Qt.Key_Home:
                    list.currentIndex = menu.items.edgeRow(false);
                    break;
                case Qt.Key_End:
                    list.currentIndex = menu.items.edgeRow(true);
                    break;
                case Qt.Key_Return:
                case Qt.Key_Enter:
                    menu.choose(list.currentIndex);
                    break;
                case Qt.Key_Escape:
                    menu.dismiss();
                    break;
                default:
                    if (event.text.length > 0 && event.text.charCodeAt(0) >= 32
                            && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))) {
                        const row = menu.items.typeAhead(event.text, list.currentIndex);
                        if (row >= 0)
                            list.currentIndex = row;
                    } else {
                        return;
                    }
                }
                event.accepted = true;
                list.positionViewAtIndex(list.currentIndex, ListView.Contain);
            }

            delegate: Item {
                id: line
                required property int index
                required property string text
                required property string iconName
                required property bool isSeparator
                required property bool isChecked

                readonly property bool highlighted: ListView.isCurrentItem && !isSeparator
                width: ListView.view.width
                height: isSeparator ? menu.separatorHeight : menu.lineHeight
                implicitWidth: icon.width + label.implicitWidth + 34

                onImplicitWidthChanged: if (!isSeparator) menu.widestLine = Math.max(menu.widestLine, implicitWidth)
                Component.onCompleted: if (!isSeparator) menu.widestLine = Math.max(menu.widestLine, implicitWidth)

                Accessible.role: isSeparator ? Accessible.Separator : Accessible.MenuItem
                Accessible.name: text
                Accessible.checkable: isChecked
                Accessible.checked: isChecked
                Accessible.onPressAction: menu.choose(index)

                Rectangle {
                    visible: line.isSeparator
                    anchors.verticalCenter: parent.verticalCenter
                    x: 6
                    width: parent.width - 12
                    height: 1
                    color: Qt.darker(menu.colors.window, 1.2)
                }
                Rectangle {
                    anchors.fill: parent
                    visible: line.highlighted
                    radius: 2
                    color: menu.colors.highlight
                }
                IconImage {
                    id: icon
                    visible: !line.isSeparator
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    sourceSize: Qt.size(28, 28)
                    name: line.iconName
                    color: line.highlighted ? menu.colors.highlightedText : menu.colors.windowText
                }
                Text {
                    id: label
                    visible: !line.isSeparator
                    anchors.left: icon.right
                    anchors.leftMargin: 8
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: line.text
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font: menu.font
                    color: line.highlighted ? menu.colors.highlightedText : menu.colors.windowText
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !line.isSeparator
                    hoverEnabled: true
                    // Only a pointer that really moves takes the highlight: lines scrolling under a
                    // resting pointer (keys, the wheel) leave it where the keys put it.
                    onPositionChanged: mouse => {
                        const point = mapToItem(null, mouse.x, mouse.y);
                        if (point.x === menu.pointerPoint.x && point.y === menu.pointerPoint.y)
                            return;
                        menu.pointerPoint = point;
                        list.currentIndex = line.index;
                    }
                    onClicked: menu.choose(line.index)
                }
            }
        }
    }
}
