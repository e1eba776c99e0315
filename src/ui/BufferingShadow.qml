import QtQuick
import Qt5Compat.GraphicalEffects

// The shadow under the buffering indicator, which keeps its white text readable over a light picture.
DropShadow {
    color: Qt.rgba(0, 0, 0, 0.9)
    radius: 3
    samples: 7
    horizontalOffset: 0
    verticalOffset: 1
}
