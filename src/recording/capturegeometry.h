#pragma once

#include "playerrecordingtypes.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

// The geometry of a recording: which display shows the player's window, which part of that display
// holds the player area, and how large the recorded picture is. Pure functions; any thread.
//
// Rectangles are in points with the origin at the top-left corner and y downward, as X11 and Qt
// give them.

// The index of the display that shows most of `window`: the largest area of intersection, the first
// listed among equal areas. Nothing when the list is empty or no display intersects the window.
std::optional<qsizetype> displayShowingWindow(const QRectF &window, const QList<QRectF> &displays);

// The player area on `display`, in the display's own points (origin at its top-left corner): the
// area `areaInWindow` (in the window's coordinates) of `window`, clipped to the display. Nothing
// when what remains is 8 points wide or high or less; such an area is too small to record.
std::optional<QRectF> captureSourceRect(const QRectF &window, const QRectF &display,
                                        const QRectF &areaInWindow);

// The other way round: the part of `window` in the window's own pixels, at `scale` device pixels per
// point, that `sourceRect` (in the display's points) covers on `display`.
QRect captureAreaInWindow(const QRectF &sourceRect, const QRectF &display, const QRectF &window,
                          double scale);

// The size in pixels of the recorded picture for an area of `points` at `scale` device pixels per
// point: `normal` keeps the native pixel size, `hd` fits the area into 1920 × 1080 (1080 × 1920 when
// it is taller than wide), enlarging small areas too. Both sides are even and at least 2.
QSize outputDimensions(QSizeF points, double scale, PlayerRecordingQuality quality);
