import QtQuick
import QtQuick.Controls

// A button of an alert; the default one is drawn highlighted.
Button {
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
}
