/*
 * Paints the player's picture into a software-rendered window by one of two routes. synchronize()
 * stores the item's state and marks the node dirty; render() then tries to have the picture
 * written straight into the window's image, and falls back to drawing a converted copy with the
 * painter when that route declines. Both routes take their pixels from the same renderer, and
 * without a context the fallback paints black.
 */
#include "softwarepicturenode.h"

#include <QPainter>
#include <QQuickWindow>
#include <QRegion>
#include <QSGRendererInterface>
#include <QtEndian>

#include <cstring>

namespace {

// The region the renderer asks for, in the window's pixels.
QRegion inWindowPixels(const QRegion &region, qreal pixelRatio)
{
    // Each rectangle is rounded outward, so scaling leaves no gaps between neighbours: at a ratio
    // of 1.5, a unit square at (1, 0) spans 1.5 to 3 across and becomes columns 1 and 2.
    if (pixelRatio == 1)
        return region;
    QRegion pixels;
    for (const QRect &rect : region)
        pixels +=
            QRectF(QPointF(rect.topLeft()) * pixelRatio, QSizeF(rect.size()) * pixelRatio).toAlignedRect();
    return pixels;
}

} // namespace

SoftwarePictureNode::SoftwarePictureNode(QQuickWindow *window)
    : window_(window)
{
}

const char *SoftwarePictureNode::mpvFormatFor(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // 0xAARRGGBB words: on a little-endian machine the bytes go blue, green, red, alpha. mpv fills
        // the alpha byte as opaque, which the 0xffRRGGBB of Format_RGB32 needs too.
        return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "bgra" : nullptr;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return "rgba";
    default:
        return nullptr;
    }
}

void SoftwarePictureNode::synchronize(const std::optional<PlayerVideoItem::ShownPart> &part,
                                      const QRectF &itemRect, QSize itemPixelSize)
{
    const bool hasContext = renderer->ensureContext();
    // Acknowledges mpv's notification whatever else changed.
    const bool hasNewFrame = renderer->hasNewFrame();
    // Gaining or losing the context switches between black and the picture, so it needs a repaint
    // even without a new frame.
    bool isChanged = hasContext != hadContext_;
    hadContext_ = hasContext;
    if (part != part_ || itemRect != itemRect_ || itemPixelSize != itemPixelSize_) {
        part_ = part;
        itemRect_ = itemRect;
        itemPixelSize_ = itemPixelSize;
        isChanged = true;
        // rect() is derived from the values just stored, so the renderer has to learn that the
        // node's bounds may have moved.
        markDirty(DirtyGeometry);
    }
    if (hasNewFrame || isChanged)
        markDirty(DirtyMaterial);
}

void SoftwarePictureNode::render(const RenderState *state)
{
    auto *painter = static_cast<QPainter *>(
        window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
    if (!painter)
        return;
    if (renderer->hasContext() && renderIntoWindow(*painter, *state))
        return;
    paintConverted(*painter, *state);
}

bool SoftwarePictureNode::renderIntoWindow(QPainter &painter, const RenderState &state)
{
    // Writing into the image replaces what is there, whereas a fading picture must be blended with
    // what lies beneath it.
    if (!part_ || inheritedOpacity() < 1)
        return false;
    QPaintDevice *device = painter.device();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto *image = static_cast<QImage *>(device);
    const char *format = mpvFormatFor(image->format());
    const QRect &area = part_->area;
    // The pointer arithmetic below has no bounds of its own: an area reaching past the image would
    // write outside its memory.
    if (!format || !image->rect().contains(area))
        return false;
    // mpv writes the whole part: only where the renderer repaints all of it, else it would wipe out
    // what it keeps of the items above.
    if (const QRegion *asked = state.clipRegion();
        asked &&
        !QRegion(area).subtracted(inWindowPixels(*asked, window_->effectiveDevicePixelRatio())).isEmpty())
        return false;
    // The painter draws straight into the image's memory: constBits() keeps the image from detaching
    // from it.
    const auto bytesPerLine = std::size_t(image->bytesPerLine());
    // The accepted formats all take 4 bytes a pixel: with 4000 bytes a line, an area at left 10,
    // top 2 starts at byte 2 × 4000 + 10 × 4 = 8040.
    auto *origin = reinterpret_cast<std::byte *>(const_cast<uchar *>(image->constBits())) +
                   std::size_t(area.top()) * bytesPerLine + std::size_t(area.left()) * 4;
    const PictureRenderer::ConvertedPicture target{origin, bytesPerLine};
    if (part_->quarterTurns % 4 == 0)
        return renderer->convertTo(target, area.size(), format);
    const auto layout = std::strcmp(format, "rgba") == 0 ? PictureRenderer::TextureLayout::rgba
                                                         : PictureRenderer::TextureLayout::bgra;
    // A turned picture cannot be converted in place: it is converted upright into the renderer's
    // memory, in the window's byte order, and turned on its way into the image.
    const PictureRenderer::ConvertedPicture picture = renderer->convert(part_->convertedSize, layout);
    if (!picture.pixels)
        return false;
    PictureRenderer::turnPicture(picture, part_->convertedSize, target, part_->quarterTurns);
    return true;
}

void SoftwarePictureNode::paintConverted(QPainter &painter, const RenderState &state)
{
    // Set before the item's transform below: the region is in window coordinates, and a painter
    // maps its clip through the transform in force at the time.
    if (const QRegion *asked = state.clipRegion())
        painter.setClipRegion(*asked);
    const qreal opacity = inheritedOpacity();
    painter.setOpacity(opacity);
    // An opaque picture replaces the pixels beneath it, which saves blending; a fading one keeps
    // the painter's blending mode.
    if (opacity >= 1)
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    const qreal pixelRatio = window_->effectiveDevicePixelRatio();
    // Upright at the window's pixels where the part is known, else at the item's through its transform.
    const QSize size = part_ ? part_->convertedSize : itemPixelSize_;
    const PictureRenderer::ConvertedPicture picture =
        renderer->hasContext() && !size.isEmpty()
            ? renderer->convertTurned(size, PictureRenderer::TextureLayout::bgra,
                                      part_ ? part_->quarterTurns : 0)
            : PictureRenderer::ConvertedPicture{};
    // The black fill and the drawing without a part use item coordinates and need the item's
    // matrix. A known part is already placed in the window, so the matrix would move it twice.
    if (!part_ || !picture.pixels)
        painter.setTransform(matrix()->toTransform());
    if (!picture.pixels) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // A quarter turn swaps the sides, so the image has the size of the area, not of the upright
    // conversion.
    const QSize shownSize = part_ ? part_->area.size() : itemPixelSize_;
    // This wraps the renderer's memory without copying it, so those pixels must stay valid until
    // the drawing below is done.
    QImage shown(reinterpret_cast<const uchar *>(picture.pixels), shownSize.width(), shownSize.height(),
                 qsizetype(picture.stride), QImage::Format_RGB32);
    if (part_) {
        // Image and position are both divided by the ratio, so one picture pixel lands on one
        // window pixel: at 1.5, a 600-pixel-wide image at pixel 300 is drawn 400 wide at 200.
        shown.setDevicePixelRatio(pixelRatio);
        painter.drawImage(QPointF(part_->area.topLeft()) / pixelRatio, shown);
    } else {
        // The item's transform may scale or turn the image here, so pixels no longer map one to
        // one and are interpolated.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(itemRect_, shown);
    }
}
