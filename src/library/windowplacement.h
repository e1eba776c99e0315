#pragma once

#include <QList>
#include <QRect>

#include <optional>

// Where a window whose geometry was kept from an earlier run opens now, given the available
// geometry of each screen there is now: on the screen it overlaps most (or the first one when it
// overlaps none, as when that screen is gone), no larger than that screen and moved inside it.
// Nothing without screens. Pure; any thread.
std::optional<QRect> placedWindowGeometry(const QRect &kept, const QList<QRect> &screens);
