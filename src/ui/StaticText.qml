import QtQuick

// A line the window shows (a message, a status, an empty state's hint): plain text, and read by
// assistive tools as static text named by what it says.
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
