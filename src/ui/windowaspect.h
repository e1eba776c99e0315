#pragma once

#include "portraitdisplaymode.h"

#include <QSize>
#include <QSizeF>

class QWindow;

// What fitting the window to the picture asks for.
struct WindowAspectStep {
    enum class Kind {
        leave,       // change nothing
        clearAspect, // remove the aspect constraint, keep the size
        resize,      // give the content contentSize, then keep the window's new proportion
    };
    Kind kind = Kind::leave;
    QSizeF contentSize;

    friend bool operator==(const WindowAspectStep &, const WindowAspectStep &) = default;
};

// The bar under the picture adds this much to the height the picture needs.
inline constexpr double controlBarHeight = 34;
inline constexpr double minimumContentWidth = 520;
inline constexpr double minimumContentHeight = 360;
inline constexpr double defaultContentWidth = 700;
inline constexpr double portraitAspectRatio = 9.0 / 16.0;

// The content size for a picture of `videoAspectRatio` (width / height; 0 or less without a picture)
// shown in `mode`, keeping the content's current width (defaultContentWidth when there is no content
// view, given as a negative width). Every mode but `normal` shows a 9:16 column. A size that does not
// fit `availableContentSize` (what the screen leaves for the content; empty: no bound) shrinks to the
// largest one of the same picture proportion that does, the minimum width and height still applying.
WindowAspectStep windowAspectStep(double videoAspectRatio, PortraitDisplayMode mode, double contentWidth,
                                  QSizeF availableContentSize = {});

// The window manager's aspect constraint of a top-level window (the aspect fields of WM_NORMAL_HINTS
// on X11): later user resizing keeps the proportion of `aspect`, up to `maximumSize` when that is not
// empty; an empty aspect removes the constraint (and the maximum with it). Qt rewrites those hints
// whenever it resizes the window or changes its size limits, so callers apply the constraint again
// after such changes, and only with the proportion of the window's size then: a window manager fits
// the window to a new constraint at once. Does nothing without an X11 connection or a native window.
// Main thread only.
void setWindowAspectConstraint(QWindow *window, QSize aspect, QSize maximumSize = {});
// The constraint as the window manager reads it; empty when there is none. For tests.
QSize windowAspectConstraint(QWindow *window);

// True while a pointer button is held anywhere on the screen, also when the window manager holds the
// pointer for a frame drag (what QGuiApplication::mouseButtons() cannot see).
bool isPointerButtonHeld();
