import QtQuick
import QtQuick.Controls

// A tooltip that shows its text as it is: text from a playlist never turns into markup (an image
// fetched, a file opened), and a very long text is cut to a few lines.
ToolTip {
    id: tip

    delay: 700
    contentItem: Text {
        objectName: "plainToolTipText"
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        maximumLineCount: 4
        elide: Text.ElideRight
        color: tip.palette.toolTipText
    }
    // Never wider than the window it belongs to.
    width: Math.min(implicitWidth, 360, parent && parent.Window.window ? parent.Window.window.width - 12 : 360)
}
