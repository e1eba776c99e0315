/*
 * Gets at the software scene graph's image by placing a render node in the window's item tree. The
 * item fixes its place at construction; updatePaintNode() makes or updates the node, whose
 * render() finds the active painter's image and passes it to the callback. The node borrows the
 * item's callback by pointer.
 */
#include "softwareframetap.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGRendererInterface>

#include <limits>

namespace {

class TapNode final : public QSGRenderNode {
public:
    TapNode(QQuickWindow *window, const std::function<void(const QImage &)> *tapped)
        : window_(window)
        , tapped_(tapped)
    {
    }

    void setRect(const QRectF &rect)
    {
        // An unmoved rectangle marks nothing dirty, so synchronising the node does not by itself
        // cause a repaint.
        if (rect == rect_)
            return;
        rect_ = rect;
        markDirty(DirtyGeometry);
    }

    void render(const RenderState *) override
    {
        auto *painter = static_cast<QPainter *>(
            window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
        QPaintDevice *device = painter ? painter->device() : nullptr;
        // The type check makes the downcast valid. The callback gets the painter's own image, not
        // a copy.
        if (device && device->devType() == QInternal::Image)
            (*tapped_)(*static_cast<const QImage *>(device));
    }
    void releaseResources() override {}
    StateFlags changedStates() const override { return {}; }
    // Translucent to the renderer, so that it asks the tap to paint whenever anything under it did; the
    // flush is held to the area.
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return rect_; }

private:
    QQuickWindow *window_ = nullptr;
    const std::function<void(const QImage &)> *tapped_ = nullptr;
    QRectF rect_;
};

} // namespace

SoftwareFrameTap::SoftwareFrameTap(QQuickWindow *window, const QRectF &areaInWindow,
                                   std::function<void(const QImage &)> tapped)
    : QQuickItem(window->contentItem())
    , tapped_(std::move(tapped))
{
    // Without this flag Qt Quick never calls updatePaintNode().
    setFlag(ItemHasContents);
    // Above the controls' overlay (popups, toasts), which sits high among the content item's children.
    setZ(std::numeric_limits<float>::max());
    setPosition(window->contentItem()->mapFromScene(areaInWindow.topLeft()));
    setSize(areaInWindow.size());
}

QSGNode *SoftwareFrameTap::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<TapNode *>(oldNode);
    // There is no old node on the first call; the scene graph owns the one returned.
    if (!node)
        node = new TapNode(window(), &tapped_);
    // Item coordinates: a 640 by 360 area gives (0, 0, 640, 360) wherever it lies.
    node->setRect(boundingRect());
    return node;
}
