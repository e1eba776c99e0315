/*
 * Works out what to record in three steps: pick the display with the largest overlap, move the
 * player area from window to display coordinates and clip it, then derive the pixel size of the
 * output. One function reverses the coordinate step to find the same area in the window's pixels.
 * Nothing is stored between calls.
 */
#include "capturegeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Areas this small or smaller, in points, are not recorded.
constexpr double smallestRecordableSide = 8;

// For example, 607.5 rounds to 608 and stays, 405 becomes 404, and 0.6 rounds to 1 and is raised
// to 2.
int evenPixels(double value)
{
    // Halves away from zero, then the odd unit dropped; the encoder needs even sides.
    const auto pixels = static_cast<long long>(std::llround(value));
    if (pixels < 2)
        return 2;
    return static_cast<int>(pixels - pixels % 2);
}

} // namespace

std::optional<qsizetype> displayShowingWindow(const QRectF &window, const QList<QRectF> &displays)
{
    std::optional<qsizetype> best;
    double bestArea = 0;
    for (qsizetype i = 0; i < displays.size(); ++i) {
        const QRectF overlap = displays[i].intersected(window);
        const double area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        // Starting from zero with a strict comparison rejects displays without overlap and keeps
        // the earlier one of equals.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

std::optional<QRectF> captureSourceRect(const QRectF &window, const QRectF &display,
                                        const QRectF &areaInWindow)
{
    // A window at (2000, 100) on a display at (1920, 0) with an area at (10, 20) gives (90, 120)
    // on the display.
    const QRectF onDisplay = areaInWindow.translated(window.topLeft() - display.topLeft());
    const QRectF visible = onDisplay.intersected(QRectF(QPointF(0, 0), display.size()));
    if (visible.width() <= smallestRecordableSide || visible.height() <= smallestRecordableSide)
        return std::nullopt;
    return visible;
}

QRect captureAreaInWindow(const QRectF &sourceRect, const QRectF &display, const QRectF &window, double scale)
{
    // The reverse of captureSourceRect(): x 90 + 1920 - 2000 is 10, which at scale 2 is pixel 20.
    const QPointF inWindow = sourceRect.topLeft() + display.topLeft() - window.topLeft();
    return {static_cast<int>(std::lround(inWindow.x() * scale)),
            static_cast<int>(std::lround(inWindow.y() * scale)),
            static_cast<int>(std::lround(sourceRect.width() * scale)),
            static_cast<int>(std::lround(sourceRect.height() * scale))};
}

QSize outputDimensions(QSizeF points, double scale, PlayerRecordingQuality quality)
{
    const double w = points.width();
    const double h = points.height();
    switch (quality) {
    case PlayerRecordingQuality::normal:
        return QSize(evenPixels(w * scale), evenPixels(h * scale));
    case PlayerRecordingQuality::hd: {
        const QSizeF box = w < h ? QSizeF(1080, 1920) : QSizeF(1920, 1080);
        // The smaller factor makes both sides fit: 400 × 300 gives min(4.8, 3.6), so 1440 × 1080.
        // The scale plays no part here, and both sides must be above zero.
        const double factor = std::min(box.width() / w, box.height() / h);
        return QSize(evenPixels(w * factor), evenPixels(h * factor));
    }
    }
    Q_UNREACHABLE();
    return {};
}
