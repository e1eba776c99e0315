import QtQuick

// The model's passing message near the top of the window: a dark capsule that slides down and fades
// in, and never takes a click. A message wider than maximumWidth wraps, up to three lines.
Item {
    id: toast

    // The message; empty for none.
    property string message
    // The widest the capsule may be.
    property real maximumWidth: Infinity

    readonly property bool shown: message.length > 0
    // The text stays while the capsule leaves.
    property string shownText

    onMessageChanged: if (message.length > 0) shownText = message

    // The capsule's shadow, made with the first message: the effects module takes a while to load,
    // and nothing of it shows before the first picture.
    property Component capsuleShadow: null
    function makeCapsuleShadow() {
        if (shown && !capsuleShadow && GraphicsInfo.api !== GraphicsInfo.Software)
            capsuleShadow = Qt.createComponent("CapsuleShadow.qml")
    }
    onShownChanged: makeCapsuleShadow()
    Component.onCompleted: makeCapsuleShadow()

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
        visible: GraphicsInfo.api === GraphicsInfo.Software
        x: capsule.x
        y: capsule.y + 2
        width: capsule.width
        height: capsule.height
        radius: capsule.radius
        color: Qt.rgba(0, 0, 0, 0.25)
    }

    Rectangle {
        id: capsule
        width: label.width + 28
        height: Math.max(30, label.height + 12)
        radius: Math.min(height / 2, 15)
        color: Qt.rgba(0, 0, 0, 0.82)
        // A light edge keeps the dark capsule visible over black (the empty player, dark pictures).
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.32)
        // A soft shadow where the scene draws through a graphics interface; Qt Quick's software scene
        // graph draws no shader effects, and a plain capsule offset below stands in for it there.
        layer.enabled: toast.visible && toast.capsuleShadow !== null
        layer.effect: toast.capsuleShadow
        Text {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, Math.max(toast.maximumWidth - 28, 0))
            text: toast.shownText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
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
