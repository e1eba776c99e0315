#pragma once

#include "portraitdisplaymode.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSizeF>

// Where the main window goes and how the user may resize it, as a function of the screen it is on,
// the picture and the layout. Nothing here touches a window: WindowFitter (the picture's
// proportion, the way back from full screen, a new screen) and WindowTitleSetter (the minimum, the
// sidebar, the first size) ask it and apply what it says.
//
// Sizes are in device-independent pixels. The content is the part of the window under its menu bar;
// the window is Qt's window (content plus menu bar); the frame is the window manager's border around
// it. The screen's usable area, less the frame and the menu bar, bounds every size given here: the
// picture's proportion, the portrait column and the minimum all give way to it, and what the column
// cannot fill is left black on either side.
//
// Pure and thread-free.
class WindowFitting {
public:
    // The docked control bar under the picture.
    static constexpr double controlBarHeight = 34;
    static constexpr double minimumContentWidth = 520;
    // The sidebar beside a picture still 534 wide.
    static constexpr double minimumContentWidthWithSidebar = 780;
    static constexpr double minimumContentHeight = 360;
    static constexpr double initialContentWidth = 700;
    static constexpr double initialContentHeight = 430;
    // What a narrower window becomes in height when the sidebar opens.
    static constexpr double sidebarOpeningHeight = 430;
    static constexpr double portraitAspectRatio = 9.0 / 16.0;

    struct Input {
        // The screen's usable area (without panels and docks); empty when not known, then unbounded.
        QRect availableArea;
        QMargins frameMargins;
        // What the window shows above the content (its menu bar).
        double menuBarHeight = 0;
        // The picture's width over its height; 0 or less (or not a number) without a picture.
        double videoAspectRatio = 0;
        PortraitDisplayMode mode = PortraitDisplayMode::normal;
        bool sidebarShown = false;
        // The content's size now; an empty size stands for a window not yet laid out, which is
        // fitted at initialContentWidth.
        QSizeF contentSize;
        // The window's frame position now (top-left of the window manager's border).
        QPoint framePosition;
    };

    // The size hints the window manager keeps during the user's resizing, for the window (content
    // plus menu bar).
    struct ResizeHints {
        // The proportion kept; empty: none, the user resizes freely.
        QSize aspect;
        QSize minimumSize;
        // Empty: no maximum beyond the screen's.
        QSize maximumSize;

        friend bool operator==(const ResizeHints &, const ResizeHints &) = default;
    };

    struct Geometry {
        // False when the picture's proportion gives no usable size (infinite or vanishing): the
        // window stays as it is.
        bool changes = false;
        QSizeF contentSize;
        // Qt's window geometry (content plus menu bar, without the frame), on the screen's area.
        QRect windowGeometry;
        ResizeHints hints;
    };

    // The window fitted to the picture. With a picture: the content keeps its width (at least the
    // minimum), and its height is what the picture needs at that width above the control bar, at
    // least the minimum; every mode but `normal` shows a 9:16 column, so it fits 9:16 whatever the
    // picture. What the screen cannot hold shrinks on both sides in proportion (to a whole width)
    // down to the minimum width, and then only in height. Without a picture the size stays, within
    // the screen, and the user resizes freely. Fitting the fitted window again changes nothing.
    static Geometry fit(const Input &input);

    // The hints for a window of `windowSize` (content plus menu bar) that keeps its proportion when
    // `keepsAspect`: the smallest size of that proportion with both sides at their minimum, the
    // largest the screen holds. When those are the same (the window is as small as the minimum lets
    // it be and as large as the screen lets it be), it cannot keep the proportion and still change,
    // so it changes freely within the screen instead.
    static ResizeHints resizeHints(const Input &input, QSize windowSize, bool keepsAspect);

    // The content's minimum (520 × 360, 780 wide beside the sidebar) within what the screen holds.
    static QSizeF minimumContentSize(const Input &input);
    // The window's minimum: the content's and the menu bar, in whole pixels.
    static QSize minimumWindowSize(const Input &input);
    // The window's first size: 700 × 430 of content, within what the screen holds.
    static QSize initialWindowSize(const Input &input);
    // Where a window goes when the sidebar opens beside a content narrower than its minimum: that
    // width, and at least sidebarOpeningHeight high, on the screen. Empty when the content is wide
    // enough already.
    static QRect sidebarOpenedGeometry(const Input &input);
    // What the screen leaves for the content (its usable area less the frame and the menu bar);
    // empty when the screen is not known.
    static QSizeF availableContentSize(const Input &input);
    // Qt's geometry for a window of `windowSize` that grows from where it is, moved back inside the
    // screen's usable area where its frame would leave it.
    static QRect placedOnScreen(const Input &input, QSize windowSize);
};
