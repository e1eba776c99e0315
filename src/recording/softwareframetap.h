#pragma once

#include <QQuickItem>

#include <functional>

class QImage;

// Where Qt Quick draws a window with its software scene graph, hands over the window's finished image
// each time anything in one area of it was painted again: the tap is an invisible item above every
// other item of the window, over the area; the software renderer paints the items under it that
// changed first and then asks it to paint, which is when `tapped` sees the image (the window's
// backing store, in the window's device pixels), before it goes to the window system. Frames in which
// nothing in the area changed are not handed over: the image there is the same as before.
//
// Threads: made and destroyed on the main thread; `tapped` runs where the window renders (the main
// thread in Qt's software render loop). The tap paints nothing.
class SoftwareFrameTap final : public QQuickItem {
public:
    // Covers `areaInWindow` (in the window's coordinates) of `window`'s items.
    SoftwareFrameTap(QQuickWindow *window, const QRectF &areaInWindow,
                     std::function<void(const QImage &)> tapped);

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    std::function<void(const QImage &)> tapped_;
};
