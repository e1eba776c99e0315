#pragma once

#include "picturerenderer.h"
#include "playervideoitem.h"

#include <QImage>
#include <QRectF>
#include <QSGRenderNode>

#include <optional>

class QPainter;
class QQuickWindow;

// Draws the picture in Qt Quick's software scene graph, where the window is an image in memory (the
// backing store) that the scene paints with QPainter and hands to the window system by the changed
// region. mpv converts each new frame of the shown part (see PlayerVideoItem::ShownPart) straight into
// that image, at the part's window pixels: no texture, no copy. The renderer repaints and flushes only
// what changed, so a frame costs mpv's conversion and the put of the picture's rectangle; the items
// above the picture are painted again where it changed, after it.
//
// Where the renderer asks for only part of the rectangle (an item above it moved, and another opaque
// one above it kept its pixels), where the picture fades, or where the window's image has a layout mpv
// does not write, mpv converts into memory of its own, which the painter then draws where it is asked
// to. An item that is turned by other than quarter turns or scaled (no shown part) is drawn the same
// way, through the item's transform, from a conversion at the item's pixel size.
//
// Threads: synchronized and rendered on the window's render thread, the main thread in Qt's software
// render loop.
class SoftwarePictureNode : public QSGRenderNode, public PictureNodeBase {
public:
    explicit SoftwarePictureNode(QQuickWindow *window);

    // Takes the item's state over before a frame: its rectangle and pixel size, and the shown part
    // (nothing where it has none). Marks the picture for repainting where mpv has a new frame or the
    // part changed.
    void synchronize(const std::optional<PlayerVideoItem::ShownPart> &part, const QRectF &itemRect,
                     QSize itemPixelSize);

    void render(const RenderState *state) override;
    void releaseResources() override {}
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering | OpaqueRendering; }
    QRectF rect() const override { return part_ ? part_->rectInItem : itemRect_; }

    // mpv's name of the layout of `format` in memory where mpv can write it straight; null otherwise.
    static const char *mpvFormatFor(QImage::Format format);

private:
    // Converts straight into the window's image; false where it cannot.
    bool renderIntoWindow(QPainter &painter, const RenderState &state);
    void paintConverted(QPainter &painter, const RenderState &state);

    QQuickWindow *window_ = nullptr;
    std::optional<PlayerVideoItem::ShownPart> part_;
    QRectF itemRect_;
    QSize itemPixelSize_;
    bool hadContext_ = false;
};
