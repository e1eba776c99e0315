/*
 * Fits a remembered window rectangle onto one of the present screens: the largest shared area
 * picks the screen, then the size is cut down before the position is shifted.
 */
#include "windowplacement.h"

#include <algorithm>

std::optional<QRect> placedWindowGeometry(const QRect &kept, const QList<QRect> &screens)
{
    if (screens.isEmpty() || kept.isEmpty())
        return std::nullopt;
    const auto overlap = [&](const QRect &screen) {
        const QRect common = screen.intersected(kept);
        return static_cast<qint64>(common.width()) * common.height();
    };
    const QRect screen = *std::ranges::max_element(
        screens, [&](const QRect &a, const QRect &b) { return overlap(a) < overlap(b); });
    QRect placed(kept.topLeft(), kept.size().boundedTo(screen.size()));
    // right() is the last column inside, hence the + 1: on a 1920-wide screen at 0, an 800-wide
    // window gets at most left 1120. The earlier size limit keeps the upper bound from falling
    // below the lower.
    placed.moveLeft(std::clamp(placed.left(), screen.left(), screen.right() + 1 - placed.width()));
    placed.moveTop(std::clamp(placed.top(), screen.top(), screen.bottom() + 1 - placed.height()));
    return placed;
}
