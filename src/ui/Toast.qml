import QtQuick
import Qt5Compat.GraphicalEffects

// The model's passing message at the top centre of the window: a dark capsule that slides down and
// fades in, and never takes a click.
Item {
    id: toast

    // The message; empty for none.
    property string message

    readonly property bool shown: message.length > 0
    // The text stays while the capsule leaves.
    property string shownText

    onMessageChanged: if (message.length > 0) shownText = message

    implicitWidth: capsule.width
    implicitHeight: capsule.height
    enabled: false
    opacity: shown ? 1 : 0
    transform: Translate {
        y: toast.shown ? 0 : -(toast.height + 14)
        Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
    }
    visible: opacity > 0

    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }

    Rectangle {
        id: capsule
        width: label.implicitWidth + 28
        height: Math.max(30, label.implicitHeight)
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.82)
        // A light edge keeps the dark capsule visible over black (the empty player, dark pictures).
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.32)
        layer.enabled: true
        layer.effect: DropShadow {
            color: Qt.rgba(0, 0, 0, 0.35)
            radius: 5
            samples: 11
            horizontalOffset: 0
            verticalOffset: 2
        }
        Text {
            id: label
            anchors.centerIn: parent
            text: toast.shownText
            font.pixelSize: 12
            font.weight: Font.Medium
            color: "white"
            // Names in messages may come from a playlist: never read as markup.
            textFormat: Text.PlainText
        }
    }

    // Read as the text it shows; the capsule itself is no object of its own.
    Accessible.role: Accessible.StaticText
    Accessible.name: shownText
}
