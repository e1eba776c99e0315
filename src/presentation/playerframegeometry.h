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

// Where the picture itself lands, in the column's coordinates: the picture's aspect fill of the
// picture item's rectangle, turned with it (in `rotate`, a landscape picture stands up). Empty while
// the picture's size is not known.
QRectF shownPictureRect(const PlayerFrameGeometry &geometry, QSizeF presentationSize);

// How mpv places the picture when it draws straight into the window, in mpv's own terms: the part of
// the window it may draw the picture in (margins as fractions of the window's size), and the picture's
// size and offset relative to mpv's fit of the picture into that part.
struct MpvPicturePlacement {
    double marginLeft = 0;
    double marginTop = 0;
    double marginRight = 0;
    double marginBottom = 0;
    // video-scale-x/y: the picture's size over its fit into the area.
    double scaleX = 1;
    double scaleY = 1;
    // video-pan-x/y: the offset from the area's centre, in the picture's own width and height.
    double panX = 0;
    double panY = 0;
    // panscan: 1 fills the area (cutting the overflow), 0 fits the picture into it.
    double panscan = 1;
    int rotationDegrees = 0;

    friend bool operator==(const MpvPicturePlacement &, const MpvPicturePlacement &) = default;
};

// The placement that shows a picture of `presentationSize` (before any turn) at `pictureRect`, cut to
// `area` (both in window pixels; the area is rounded to whole pixels) in a window of `windowSize`
// pixels, turned clockwise by `rotationDegrees`. With an unknown size the picture fills the area. An
// empty area keeps one pixel, as mpv needs a place to draw.
MpvPicturePlacement mpvPicturePlacement(QSize windowSize, QRectF area, QRectF pictureRect,
                                        QSizeF presentationSize, int rotationDegrees);

// The part of a window of `windowSize` pixels that mpv draws the picture in under `placement`, as
// mpv reads the margins (fraction × size, truncated); the inverse of mpvPicturePlacement's area.
QRect mpvPlacementArea(const MpvPicturePlacement &placement, QSize windowSize);
