#pragma once

#include "portraitdisplaymode.h"

#include <QRectF>
#include <QSizeF>

// Where the crop column and the picture go for one display mode. Pure arithmetic, no allocation.
struct PlayerFrameGeometry {
    // The column in the view's coordinates (the whole view in `normal`). Its x is negative when the
    // view is narrower than the column; the view clips it then.
    QRectF cropRect;
    // Whether the column cuts the picture at its edges (every mode but `normal`).
    bool cropClips = false;
    // The picture item's geometry in the column's coordinates, before any rotation. In `rotate` it is
    // the column's size with width and height swapped, centred on the column.
    QRectF playerRect;
    // Clockwise rotation of the picture item about its centre (90 in `rotate`, else 0).
    double playerRotationDegrees = 0;
};

// How much `fill`, `manual` and `smart` enlarge the picture about its centre.
inline constexpr double portraitZoomFactor = 1.13;

// The layout for a view of `viewSize` points showing a picture of `presentationSize` (empty or zero
// when not known) with the given pan (−1 shows the picture's right edge, +1 its left edge).
PlayerFrameGeometry playerFrameGeometry(PortraitDisplayMode mode, QSizeF viewSize, QSizeF presentationSize,
                                        double horizontalPan);
