import QtQuick
import Qt5Compat.GraphicalEffects

// The soft shadow under the toast's capsule (the capsule's layer effect).
DropShadow {
    color: Qt.rgba(0, 0, 0, 0.35)
    radius: 5
    samples: 11
    horizontalOffset: 0
    verticalOffset: 2
}
