import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrin.Ui

// An alert in its own modal window over the main window: a title, a message and its buttons, in
// order. It is open while `presented`; closing it in any other way (Escape, the window's close
// button) reports `dismissed`. Return presses the default button, Escape the cancel button (or
// only dismisses). While it is open no key or click reaches the player behind it.
Window {
    id: alert

    property string heading
    property string text
    property bool presented: false
    // The buttons Return and Escape press; either may be hidden or null.
    property AlertButton defaultButton
    property AlertButton cancelButton
    default property alias buttons: buttonRow.data

    signal dismissed

    readonly property var owner: transientParent
    readonly property bool isShown: visible

    title: heading
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 380
    minimumWidth: width
    maximumWidth: width
    // The height of all the content, fixed: the limits move before the height when it grows and after
    // it when it shrinks, since a window system may hold a window to its limits (Wayland's does).
    readonly property int fittedHeight: content.implicitHeight + 2 * content.anchors.margins
    onFittedHeightChanged: fitHeight()
    function fitHeight() {
        if (fittedHeight > height) {
            maximumHeight = fittedHeight;
            height = fittedHeight;
            minimumHeight = fittedHeight;
        } else {
            minimumHeight = fittedHeight;
            height = fittedHeight;
            maximumHeight = fittedHeight;
        }
    }
    color: "#f4f4f4"

    function pressDefault() {
        if (defaultButton && defaultButton.visible)
            defaultButton.clicked();
    }
    function pressCancel() {
        if (cancelButton && cancelButton.visible)
            cancelButton.clicked();
        else
            dismissed();
    }

    function present() {
        if (owner) {
            x = owner.x + (owner.width - width) / 2;
            y = owner.y + Math.max(0, (owner.height - height) / 3);
        }
        show();
        requestActivate();
        content.forceActiveFocus();
    }

    onPresentedChanged: presented ? present() : close()
    // The keys go to the alert from the moment its window has the focus.
    onActiveChanged: if (active) content.forceActiveFocus()
    Component.onCompleted: {
        fitHeight();
        if (presented)
            present();
    }
    // The window's own close button.
    onClosing: if (presented) dismissed()

    Item {
        anchors.fill: parent
        focus: true

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 18
            spacing: 10
            focus: true
            Accessible.role: Accessible.AlertMessage
            Accessible.name: alert.heading

            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                    alert.pressDefault();
                else if (event.key === Qt.Key_Escape)
                    alert.pressCancel();
                else
                    return;
                event.accepted = true;
            }

            Label {
                Layout.fillWidth: true
                text: alert.heading
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: 13
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: "black"
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                Layout.fillWidth: true
                text: alert.text
                textFormat: Text.PlainText
                // All of it: a long path or name breaks anywhere rather than running out of the window.
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                font.pixelSize: 11
                horizontalAlignment: Text.AlignHCenter
                color: "black"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            RowLayout {
                id: buttonRow
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                spacing: 8
            }
        }
    }
}
