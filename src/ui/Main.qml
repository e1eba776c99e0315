import QtQuick
import QtQuick.Window

Window {
    width: 700
    height: 430
    minimumWidth: 520
    minimumHeight: 360
    visible: true
    color: "black"
    title: "No Media Selected"
}
