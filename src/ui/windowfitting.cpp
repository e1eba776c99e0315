#include "windowfitting.h"

#include <algorithm>
#include <cmath>

QSizeF WindowFitting::availableContentSize(const Input &input)
{
    if (input.availableArea.isEmpty())
        return {};
    const QMargins &frame = input.frameMargins;
    return QSizeF(input.availableArea.width() - frame.left() - frame.right(),
                  input.availableArea.height() - frame.top() - frame.bottom() - input.menuBarHeight);
}

QSizeF WindowFitting::minimumContentSize(const Input &input)
{
    const QSizeF minimum(input.sidebarShown ? minimumContentWidthWithSidebar : minimumContentWidth,
                         minimumContentHeight);
    const QSizeF available = availableContentSize(input);
    return available.isEmpty() ? minimum : minimum.boundedTo(available);
}

namespace {

// Qt's size for a window whose content is `content`, in whole pixels that hold it.
QSize windowSizeHolding(QSizeF content, double menuBarHeight)
{
    return QSize(int(std::ceil(content.width())), int(std::ceil(content.height() + menuBarHeight)));
}

QSizeF onScreen(QSizeF content, QSizeF available)
{
    return available.isEmpty() ? content : content.boundedTo(available);
}

} // namespace

QSize WindowFitting::minimumWindowSize(const Input &input)
{
    return windowSizeHolding(minimumContentSize(input), input.menuBarHeight);
}

QSize WindowFitting::initialWindowSize(const Input &input)
{
    return windowSizeHolding(
        onScreen(QSizeF(initialContentWidth, initialContentHeight), availableContentSize(input)),
        input.menuBarHeight);
}

QRect WindowFitting::sidebarOpenedGeometry(const Input &input)
{
    const QSizeF minimum = minimumContentSize(input);
    if (!input.sidebarShown || input.contentSize.width() >= minimum.width())
        return {};
    const QSizeF content(minimum.width(), std::max(input.contentSize.height(), sidebarOpeningHeight));
    return placedOnScreen(
        input, windowSizeHolding(onScreen(content, availableContentSize(input)), input.menuBarHeight));
}

QRect WindowFitting::placedOnScreen(const Input &input, QSize windowSize)
{
    const QMargins &margins = input.frameMargins;
    QRect frame(input.framePosition, windowSize.grownBy(margins));
    const QRect &available = input.availableArea;
    if (!available.isEmpty()) {
        frame.moveLeft(std::clamp(frame.left(), available.left(),
                                  std::max(available.left(), available.right() + 1 - frame.width())));
        frame.moveTop(std::clamp(frame.top(), available.top(),
                                 std::max(available.top(), available.bottom() + 1 - frame.height())));
    }
    return QRect(frame.topLeft() + QPoint(margins.left(), margins.top()), windowSize);
}

WindowFitting::ResizeHints WindowFitting::resizeHints(const Input &input, QSize windowSize, bool keepsAspect)
{
    const QSize minimum = minimumWindowSize(input);
    const ResizeHints free{QSize(), minimum, QSize()};
    if (!keepsAspect || windowSize.isEmpty())
        return free;

    // The smallest size of the proportion that keeps both sides at their minimum: a window manager
    // keeps the proportion by taking the other side below its minimum otherwise.
    // In whole numbers: a side at its minimum gives the other exactly the window's, no pixel more.
    const auto scaledUp = [](int side, int numerator, int denominator) {
        return int((qint64(side) * numerator + denominator - 1) / denominator);
    };
    const int width = windowSize.width();
    const int height = windowSize.height();
    const QSize smallest(std::max(minimum.width(), scaledUp(minimum.height(), width, height)),
                         std::max(minimum.height(), scaledUp(minimum.width(), height, width)));
    QSize largest;
    const QSizeF availableContent = availableContentSize(input);
    if (!availableContent.isEmpty()) {
        const QSizeF available(availableContent.width(), availableContent.height() + input.menuBarHeight);
        const double scale = std::min(available.width() / width, available.height() / height);
        // A window the screen cannot hold (a screen that became smaller, before the refit) keeps no
        // maximum of its own.
        if (scale >= 1)
            largest = QSize(int(width * scale), int(height * scale));
    }
    if (!largest.isEmpty() && (largest.width() <= smallest.width() || largest.height() <= smallest.height()))
        return free;
    return {windowSize, smallest, largest};
}

WindowFitting::Geometry WindowFitting::fit(const Input &input)
{
    const QSizeF minimum = minimumContentSize(input);
    const QSizeF available = availableContentSize(input);
    const double ratio = input.videoAspectRatio;
    QSizeF content;
    bool keepsAspect = false;
    if (!(ratio > 0)) {
        content = input.contentSize.isEmpty() ? QSizeF(initialContentWidth, initialContentHeight)
                                              : input.contentSize;
        content = content.expandedTo(minimum);
        if (!available.isEmpty())
            content = content.boundedTo(available);
    } else {
        const double shape = input.mode == PortraitDisplayMode::normal ? ratio : portraitAspectRatio;
        if (!std::isfinite(shape))
            return {};
        double width = input.contentSize.isEmpty() ? initialContentWidth : input.contentSize.width();
        width = std::max(width, minimum.width());
        double height = std::max(width / shape + controlBarHeight, minimum.height());
        if (!std::isfinite(height))
            return {};
        if (!available.isEmpty() && (width > available.width() || height > available.height())) {
            // Both sides shrink together, the picture keeping its proportion above the bar, until
            // the minimum width stops the width; then only the height gives way, and the column
            // stands in a wider picture area.
            // Whole pixels, so that the window fitted again as it then is stays as it is.
            width = std::floor(
                std::min({width, available.width(), (available.height() - controlBarHeight) * shape}));
            width = std::max(width, minimum.width());
            height = std::clamp(width / shape + controlBarHeight, minimum.height(), available.height());
        }
        content = QSizeF(width, height);
        keepsAspect = true;
    }
    const QSize windowSize(int(std::lround(content.width())),
                           int(std::lround(content.height() + input.menuBarHeight)));
    return {true, content, placedOnScreen(input, windowSize), resizeHints(input, windowSize, keepsAspect)};
}
