import QtQuick
import QtQuick.Controls

// A menu action whose key another part of the program answers (the keyboard monitor): the menu
// shows the key without binding it, so text fields keep it.
Action {
    property string shortcutHint
}
