#include "playervideoitem.h"

#include "picturerenderer.h"
#include "scenegraphsetup.h"
#include "softwarepicturenode.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QSGTextureMaterial>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mpv/client.h>
#include <mpv/render_gl.h>
#include <mutex>
#include <utility>

void PictureUpdateRelay::requestUpdate()
{
    std::lock_guard lock(mutex);
    if (item)
        QMetaObject::invokeMethod(item, &QQuickItem::update, Qt::QueuedConnection);
}

void PictureUpdateRelay::reportReady(mpv_handle *player, bool isReady, bool convertsInSoftware)
{
    std::lock_guard lock(mutex);
    if (item) {
        QMetaObject::invokeMethod(
            item,
            [target = item, player, isReady, convertsInSoftware] {
                target->setRenderContextReady(player, isReady, convertsInSoftware);
            },
            Qt::QueuedConnection);
    }
}

namespace {

// Draws the picture into a texture of the item's pixel size, which the scene graph draws as an opaque
// quad wherever the item is (clipped, rotated). mpv draws only when it has a new frame or the size
// changed; other frames of the window reuse the texture.
class TexturePictureNode : public QObject, public QSGSimpleTextureNode, public PictureNodeBase {
public:
    explicit TexturePictureNode(QQuickWindow *window)
        : window_(window)
    {
        setOwnsTexture(true);
        connect(window, &QQuickWindow::beforeRendering, this, &TexturePictureNode::render,
                Qt::DirectConnection);
    }

    void synchronize(QSize pixelSize, const QRectF &rect)
    {
        if (renderer->ensureContext() && !hadContext_)
            needsFullRender_ = true;
        hadContext_ = renderer->hasContext();
        if (!framebuffer_ || framebuffer_->size() != pixelSize) {
            framebuffer_ = std::make_unique<QOpenGLFramebufferObject>(pixelSize);
            // Opaque: the scene graph draws it without blending and skips what lies behind it.
            setTexture(QNativeInterface::QSGOpenGLTexture::fromNative(framebuffer_->texture(), window_,
                                                                      pixelSize, {}));
            needsFullRender_ = true;
        }
        setRect(rect);
        isRenderPending_ = true;
    }

private:
    void render()
    {
        if (!isRenderPending_ || !framebuffer_)
            return;
        isRenderPending_ = false;
        const bool hasNewFrame = renderer->hasNewFrame();
        if (!hasNewFrame && !needsFullRender_)
            return;
        window_->beginExternalCommands();
        if (renderer->hasContext() && renderer->convertsInSoftware()) {
            renderer->convertInto(framebuffer_->texture(), framebuffer_->size(),
                                  PictureRenderer::TextureLayout::rgba);
        } else if (renderer->hasContext()) {
            renderer->render(framebuffer_->handle(), framebuffer_->size(), false);
        } else {
            framebuffer_->bind();
            QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            framebuffer_->release();
        }
        window_->endExternalCommands();
        needsFullRender_ = false;
        markDirty(QSGNode::DirtyMaterial);
    }

    QQuickWindow *window_ = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
    bool needsFullRender_ = true;
    bool hadContext_ = false;
    bool isRenderPending_ = false;
};

// Draws the picture straight into the window's back buffer at the start of each frame, before the
// scene graph draws anything: no second pass over the pixels through the rasteriser. Only valid while
// nothing drawn before the item lands where the picture goes; everything the scene graph draws lands on
// top of it. Since the back buffer is cleared for every frame of the window, the picture is drawn each
// time: through OpenGL mpv draws the current frame again; converted in software, the shown part is
// converted once per new frame into a texture (turned on the way in where the item is turned), which
// each frame of the window copies in as plain rows.
class DirectPictureNode : public QObject, public QSGNode, public PictureNodeBase {
public:
    DirectPictureNode(QQuickWindow *window, std::shared_ptr<PictureUpdateRelay> relay)
        : window_(window)
        , relay_(std::move(relay))
    {
        connect(window, &QQuickWindow::beforeRenderPassRecording, this, &DirectPictureNode::render,
                Qt::DirectConnection);
    }

    // `part`: the shown part, where the picture is converted in software.
    void synchronize(QSize pixelSize, const std::optional<PlayerVideoItem::ShownPart> &part)
    {
        renderer->ensureContext();
        pixelSize_ = pixelSize;
        if (part && part_ &&
            (part->convertedSize != part_->convertedSize || part->quarterTurns != part_->quarterTurns))
            needsConversion_ = true;
        part_ = part;
    }

private:
    void render()
    {
        const bool hasNewFrame = renderer->hasNewFrame();
        if (!renderer->hasContext() || !relay_->isShownDirectly)
            return;
        window_->beginExternalCommands();
        QOpenGLContext *context = QOpenGLContext::currentContext();
        if (!renderer->convertsInSoftware())
            renderer->render(context->defaultFramebufferObject(), pixelSize_, true);
        else if (part_)
            copyConvertedPicture(context, hasNewFrame || needsConversion_);
        window_->endExternalCommands();
    }

    void copyConvertedPicture(QOpenGLContext *context, bool convertsAgain)
    {
        const QRect area = part_->area.intersected(QRect(QPoint(), pixelSize_));
        if (area != part_->area)
            return;
        auto *gl = context->extraFunctions();
        if (picture_.size != area.size()) {
            picture_.allocate(gl, area.size());
            convertsAgain = true;
        }
        if (convertsAgain) {
            renderer->convertInto(picture_.texture, part_->convertedSize,
                                  PictureRenderer::TextureLayout::bgra, part_->quarterTurns);
            needsConversion_ = false;
        }
        // The converted picture's first row is its top; the window's first row is its bottom (in
        // OpenGL's terms: in memory both start at the top, so with the window's layout and no scaling
        // the driver copies the rows as they are).
        gl->glDisable(GL_SCISSOR_TEST);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, picture_.framebuffer);
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context->defaultFramebufferObject());
        const int windowTop = pixelSize_.height() - area.top();
        gl->glBlitFramebuffer(0, 0, area.width(), area.height(), area.left(), windowTop, area.right() + 1,
                              windowTop - area.height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, context->defaultFramebufferObject());
    }

    QQuickWindow *window_ = nullptr;
    std::shared_ptr<PictureUpdateRelay> relay_;
    // A texture of the window's pixel layout and the framebuffer the copy reads it through.
    struct ConvertedPicture {
        GLuint texture = 0;
        GLuint framebuffer = 0;
        QSize size;

        ~ConvertedPicture()
        {
            if (QOpenGLContext *context = QOpenGLContext::currentContext())
                release(context->extraFunctions());
        }
        void release(QOpenGLExtraFunctions *gl)
        {
            if (framebuffer)
                gl->glDeleteFramebuffers(1, &framebuffer);
            if (texture)
                gl->glDeleteTextures(1, &texture);
            framebuffer = texture = 0;
            size = QSize();
        }
        void allocate(QOpenGLExtraFunctions *gl, QSize pixelSize)
        {
            release(gl);
            gl->glGenTextures(1, &texture);
            gl->glBindTexture(GL_TEXTURE_2D, texture);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            // Unsized, so that the driver keeps the layout of the data it is given: BGRA, the window's
            // own. Mesa then copies the picture into the window as plain rows, for an eighth of the CPU
            // of drawing it (~16 ms per 1080p frame on llvmpipe).
            gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixelSize.width(), pixelSize.height(), 0, GL_BGRA,
                             GL_UNSIGNED_BYTE, nullptr);
            gl->glBindTexture(GL_TEXTURE_2D, 0);
            gl->glGenFramebuffers(1, &framebuffer);
            gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            size = pixelSize;
        }
    };

    QSize pixelSize_;
    std::optional<PlayerVideoItem::ShownPart> part_;
    bool needsConversion_ = true;
    ConvertedPicture picture_;
};

// Draws the shown part of a picture converted in software (see PlayerVideoItem::ShownPart): mpv
// converts only that part, upright as the window shows it, into a texture of its size in window
// pixels (turned on the way in where the item is turned), and the scene graph draws the texture
// where the part is, pixel for pixel. On a software rasteriser that draw is a plain copy of rows, which
// also replaces the window's clear wherever the picture covers it. mpv converts only when it has a new
// frame or the part changed; other frames of the window reuse the texture.
class CopyPictureNode : public QObject, public QSGGeometryNode, public PictureNodeBase {
public:
    explicit CopyPictureNode(QQuickWindow *window)
        : window_(window)
        , geometry_(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4)
    {
        geometry_.setDrawingMode(QSGGeometry::DrawTriangleStrip);
        setGeometry(&geometry_);
        // Opaque where the item is, blended under a fading ancestor.
        for (QSGOpaqueTextureMaterial *material :
             {&opaqueMaterial_, static_cast<QSGOpaqueTextureMaterial *>(&material_)})
            material->setFiltering(QSGTexture::Nearest);
        setMaterial(&material_);
        setOpaqueMaterial(&opaqueMaterial_);
        connect(window, &QQuickWindow::beforeRendering, this, &CopyPictureNode::render, Qt::DirectConnection);
    }

    ~CopyPictureNode() override
    {
        if (QOpenGLContext *context = QOpenGLContext::currentContext(); context && textureId_)
            context->functions()->glDeleteTextures(1, &textureId_);
    }

    void synchronize(const PlayerVideoItem::ShownPart &part)
    {
        if (renderer->ensureContext() && !hadContext_)
            needsFullRender_ = true;
        hadContext_ = renderer->hasContext();
        if (!textureId_ || part.area.size() != textureSize_)
            allocateTexture(part.area.size());
        if (part.convertedSize != part_.convertedSize || part.quarterTurns != part_.quarterTurns)
            needsFullRender_ = true;
        if (part.rectInItem != part_.rectInItem || part.textureCorners != part_.textureCorners) {
            // A strip of the rectangle's top left, bottom left, top right and bottom right corners.
            const QRectF &rect = part.rectInItem;
            const QPointF corners[4] = {rect.topLeft(), rect.bottomLeft(), rect.topRight(),
                                        rect.bottomRight()};
            const QPointF textureCorners[4] = {part.textureCorners[0], part.textureCorners[2],
                                               part.textureCorners[1], part.textureCorners[3]};
            QSGGeometry::TexturedPoint2D *vertices = geometry_.vertexDataAsTexturedPoint2D();
            for (int index = 0; index < 4; ++index) {
                vertices[index].set(float(corners[index].x()), float(corners[index].y()),
                                    float(textureCorners[index].x()), float(textureCorners[index].y()));
            }
            markDirty(QSGNode::DirtyGeometry);
        }
        part_ = part;
        isRenderPending_ = true;
    }

private:
    void allocateTexture(QSize size)
    {
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        if (!textureId_)
            gl->glGenTextures(1, &textureId_);
        gl->glBindTexture(GL_TEXTURE_2D, textureId_);
        // Unsized, so that the driver keeps the layout of the data it is given: BGRA, the window's own,
        // which Mesa uploads and draws as plain rows.
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         nullptr);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        texture_.reset(QNativeInterface::QSGOpenGLTexture::fromNative(textureId_, window_, size, {}));
        texture_->setFiltering(QSGTexture::Nearest);
        opaqueMaterial_.setTexture(texture_.get());
        material_.setTexture(texture_.get());
        textureSize_ = size;
        needsFullRender_ = true;
        markDirty(QSGNode::DirtyMaterial);
    }

    void render()
    {
        if (!isRenderPending_ || !textureId_)
            return;
        isRenderPending_ = false;
        const bool hasNewFrame = renderer->hasNewFrame();
        if ((!hasNewFrame && !needsFullRender_) || !renderer->hasContext())
            return;
        window_->beginExternalCommands();
        renderer->convertInto(textureId_, part_.convertedSize, PictureRenderer::TextureLayout::bgra,
                              part_.quarterTurns);
        window_->endExternalCommands();
        needsFullRender_ = false;
        markDirty(QSGNode::DirtyMaterial);
    }

    QQuickWindow *window_ = nullptr;
    QSGGeometry geometry_;
    QSGOpaqueTextureMaterial opaqueMaterial_;
    QSGTextureMaterial material_;
    GLuint textureId_ = 0;
    QSize textureSize_;
    std::unique_ptr<QSGTexture> texture_;
    PlayerVideoItem::ShownPart part_;
    bool needsFullRender_ = true;
    bool hadContext_ = false;
    bool isRenderPending_ = false;
};

} // namespace

PlayerVideoItem::PlayerVideoItem(QQuickItem *parent)
    : QQuickItem(parent)
    , relay_(std::make_shared<PictureUpdateRelay>())
{
    setFlag(ItemHasContents);
    relay_->item = this;
}

PlayerVideoItem::~PlayerVideoItem()
{
    std::lock_guard lock(relay_->mutex);
    relay_->item = nullptr;
}

void PlayerVideoItem::setPlayer(mpv_handle *player)
{
    if (player == player_)
        return;
    player_ = player;
    sentPlacement_.reset();
    // Without waiting: a core opening its first file answers only once the file's video is set up.
    if (player_) {
        const char *keep = "yes";
        mpv_set_property_async(player_, 0, "keepaspect", MPV_FORMAT_STRING, &keep);
    }
    sendPlacement();
    setRenderContextReady(nullptr, false, false);
    update();
}

void PlayerVideoItem::setDirectPlacement(const MpvPicturePlacement &placement, QColor background)
{
    directPlacement_ = placement;
    directBackground_ = background;
    updateWayOfDrawing();
    if (drawing_ == Drawing::direct)
        sendPlacement();
}

void PlayerVideoItem::setPresentationSize(QSizeF size)
{
    if (size == presentationSize_)
        return;
    presentationSize_ = size;
    updateShownPart();
}

void PlayerVideoItem::updateShownPart()
{
    std::optional<ShownPart> part = convertsInSoftware_ ? computeShownPart() : std::nullopt;
    if (part == shownPart_)
        return;
    shownPart_ = part;
    updateWayOfDrawing();
    if (drawing_ != Drawing::texture) {
        sendPlacement();
        update();
    }
}

std::optional<PlayerVideoItem::ShownPart> PlayerVideoItem::computeShownPart() const
{
    const QQuickWindow *itemWindow = window();
    if (!itemWindow || width() <= 0 || height() <= 0)
        return std::nullopt;
    // The item's axes in the window: a turn by whole quarters at scale one.
    const QPointF origin = mapToScene(QPointF(0, 0));
    const QPointF xAxis = mapToScene(QPointF(1, 0)) - origin;
    const QPointF yAxis = mapToScene(QPointF(0, 1)) - origin;
    const auto isNearly = [](QPointF vector, double x, double y) {
        return qAbs(vector.x() - x) < 1e-6 && qAbs(vector.y() - y) < 1e-6;
    };
    int quarterTurns = -1;
    const std::array<std::array<double, 4>, 4> axesByTurns = {
        {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}}};
    for (int turns = 0; turns < 4; ++turns) {
        const auto &axes = axesByTurns[std::size_t(turns)];
        if (isNearly(xAxis, axes[0], axes[1]) && isNearly(yAxis, axes[2], axes[3]))
            quarterTurns = turns;
    }
    if (quarterTurns < 0)
        return std::nullopt;

    // The item cut by every clipping ancestor and by the window, in whole window pixels.
    QRectF visible = boundingRect();
    for (const QQuickItem *ancestor = parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor->clip())
            visible = visible.intersected(mapRectFromItem(ancestor, ancestor->boundingRect()));
    }
    visible = visible.intersected(mapRectFromScene(QRectF(0, 0, itemWindow->width(), itemWindow->height())));
    if (visible.isEmpty())
        return std::nullopt;
    const double pixelRatio = itemWindow->effectiveDevicePixelRatio();
    const QRectF inWindow = mapRectToScene(visible);
    const QPoint topLeft(int(std::lround(inWindow.left() * pixelRatio)),
                         int(std::lround(inWindow.top() * pixelRatio)));
    const QPoint bottomRight(int(std::lround(inWindow.right() * pixelRatio)),
                             int(std::lround(inWindow.bottom() * pixelRatio)));
    ShownPart part;
    part.area = QRect(topLeft, bottomRight - QPoint(1, 1));
    if (part.area.isEmpty())
        return std::nullopt;
    part.rectInItem = mapRectFromScene(
        QRectF(QPointF(part.area.topLeft()) / pixelRatio, QSizeF(part.area.size()) / pixelRatio));
    part.quarterTurns = quarterTurns;
    part.convertedSize = quarterTurns % 2 != 0 ? part.area.size().transposed() : part.area.size();
    const QRectF &rect = part.rectInItem;
    const std::array<QPointF, 4> corners = {rect.topLeft(), rect.topRight(), rect.bottomLeft(),
                                            rect.bottomRight()};
    for (std::size_t index = 0; index < corners.size(); ++index) {
        const QPointF pixel = mapToScene(corners[index]) * pixelRatio - QPointF(part.area.topLeft());
        part.textureCorners[index] =
            QPointF(std::round(pixel.x() / part.area.width()), std::round(pixel.y() / part.area.height()));
    }

    // The picture fills the item, keeping its aspect; mpv places it in the converted part.
    PlayerFrameGeometry itemGeometry;
    itemGeometry.playerRect = boundingRect();
    const QRectF picture = shownPictureRect(itemGeometry, presentationSize_);
    const double scaleX = part.convertedSize.width() / rect.width();
    const double scaleY = part.convertedSize.height() / rect.height();
    const QRectF pictureInPart((picture.left() - rect.left()) * scaleX, (picture.top() - rect.top()) * scaleY,
                               picture.width() * scaleX, picture.height() * scaleY);
    part.placement = mpvPicturePlacement(part.convertedSize, QRectF(QPointF(), QSizeF(part.convertedSize)),
                                         pictureInPart, presentationSize_, 0);
    return part;
}

namespace {

void setDoubleAsync(mpv_handle *player, const char *name, double value)
{
    mpv_set_property_async(player, 0, name, MPV_FORMAT_DOUBLE, &value);
}

} // namespace

void PlayerVideoItem::sendPlacement()
{
    if (!player_)
        return;
    // Through a texture the item's own geometry places the picture: mpv fills the texture. Copied,
    // mpv converts the shown part, upright in the item's own terms.
    MpvPicturePlacement placement;
    if (drawing_ != Drawing::texture && convertsInSoftware_ && shownPart_)
        placement = shownPart_->placement;
    else if (drawing_ == Drawing::direct)
        placement = directPlacement_;
    const QColor background =
        drawing_ == Drawing::direct && !convertsInSoftware_ ? directBackground_ : QColor(Qt::black);
    // A core not told anything yet gets every value.
    const bool sendsAll = !sentPlacement_;
    const MpvPicturePlacement sent = sentPlacement_.value_or(MpvPicturePlacement{});
    // Replies (and any failure) arrive as events the core's owner drains and ignores.
    const auto send = [this, sendsAll](const char *name, double value, double sentValue) {
        if (sendsAll || value != sentValue)
            setDoubleAsync(player_, name, value);
    };
    send("video-margin-ratio-left", placement.marginLeft, sent.marginLeft);
    send("video-margin-ratio-top", placement.marginTop, sent.marginTop);
    send("video-margin-ratio-right", placement.marginRight, sent.marginRight);
    send("video-margin-ratio-bottom", placement.marginBottom, sent.marginBottom);
    send("video-scale-x", placement.scaleX, sent.scaleX);
    send("video-scale-y", placement.scaleY, sent.scaleY);
    send("video-pan-x", placement.panX, sent.panX);
    send("video-pan-y", placement.panY, sent.panY);
    send("panscan", placement.panscan, sent.panscan);
    if (sendsAll || placement.rotationDegrees != sent.rotationDegrees) {
        std::int64_t degrees = placement.rotationDegrees;
        mpv_set_property_async(player_, 0, "video-rotate", MPV_FORMAT_INT64, &degrees);
    }
    if (sendsAll || background != sentBackground_) {
        const QByteArray colour = background.name(QColor::HexArgb).toLatin1();
        const char *text = colour.constData();
        mpv_set_property_async(player_, 0, "background", MPV_FORMAT_STRING, &text);
    }
    sentPlacement_ = placement;
    sentBackground_ = background;
}

void PlayerVideoItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged)
        relay_->isShownDirectly = drawing_ == Drawing::direct && isVisible();
    if (change == ItemSceneChange) {
        disconnect(windowSizeConnections_[0]);
        disconnect(windowSizeConnections_[1]);
        // Drawing directly, mpv draws at the window's size, which the node learns only when the item
        // is synchronized: a window that grows while the picture is paused (no new frame comes) would
        // otherwise keep the picture at its old size in a corner.
        if (value.window) {
            const auto redraw = [this] {
                if (drawing_ == Drawing::direct)
                    update();
            };
            windowSizeConnections_[0] = connect(value.window, &QWindow::widthChanged, this, redraw);
            windowSizeConnections_[1] = connect(value.window, &QWindow::heightChanged, this, redraw);
        }
    }
}

void PlayerVideoItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void PlayerVideoItem::setDrawsDirectly(bool drawsDirectly)
{
    if (drawsDirectly == drawsDirectly_)
        return;
    drawsDirectly_ = drawsDirectly;
    updateWayOfDrawing();
}

void PlayerVideoItem::updateWayOfDrawing()
{
    // Converted in software, the picture goes where its shown part is known: straight into the window
    // where the owner allows it (a copy of rows, the cheapest), else through the scene. Through OpenGL
    // it is drawn directly where the owner allows it.
    const Drawing drawing = drawsWithoutOpenGL()                 ? Drawing::painted
                            : convertsInSoftware_ && !shownPart_ ? Drawing::texture
                            : drawsDirectly_                     ? Drawing::direct
                            : convertsInSoftware_                ? Drawing::copy
                                                                 : Drawing::texture;
    if (drawing == drawing_)
        return;
    drawing_ = drawing;
    relay_->isShownDirectly = drawing_ == Drawing::direct && isVisible();
    sendPlacement();
    update();
}

QSGNode *PlayerVideoItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // The renderer (and with it the render context) survives a change of node; it goes when the item
    // has no node any more, with the last node.
    std::unique_ptr<PictureRenderer> renderer;
    if (auto *old = dynamic_cast<PictureNodeBase *>(oldNode))
        renderer = std::move(old->renderer);
    const QSize pixelSize = (size() * window()->effectiveDevicePixelRatio()).toSize();
    auto *texture = dynamic_cast<TexturePictureNode *>(oldNode);
    auto *direct = dynamic_cast<DirectPictureNode *>(oldNode);
    auto *copy = dynamic_cast<CopyPictureNode *>(oldNode);
    auto *painted = dynamic_cast<SoftwarePictureNode *>(oldNode);
    const bool isKept = drawing_ == Drawing::texture  ? texture != nullptr
                        : drawing_ == Drawing::direct ? direct != nullptr
                        : drawing_ == Drawing::copy   ? copy != nullptr
                                                      : painted != nullptr;
    if (!isKept || pixelSize.isEmpty()) {
        delete oldNode;
        texture = nullptr;
        direct = nullptr;
        copy = nullptr;
        painted = nullptr;
    }
    if (!renderer)
        renderer = std::make_unique<PictureRenderer>(relay_, drawsWithoutOpenGL());
    renderer->setPlayer(player_);
    if (pixelSize.isEmpty())
        return nullptr;

    switch (drawing_) {
    case Drawing::direct:
        if (!direct)
            direct = new DirectPictureNode(window(), relay_);
        direct->renderer = std::move(renderer);
        direct->synchronize(window()->size() * window()->effectiveDevicePixelRatio(),
                            convertsInSoftware_ ? shownPart_ : std::nullopt);
        return direct;
    case Drawing::painted:
        if (!painted)
            painted = new SoftwarePictureNode(window());
        painted->renderer = std::move(renderer);
        painted->synchronize(shownPart_, boundingRect(), pixelSize);
        return painted;
    case Drawing::copy:
        if (!copy)
            copy = new CopyPictureNode(window());
        copy->renderer = std::move(renderer);
        copy->synchronize(*shownPart_);
        return copy;
    case Drawing::texture:
        break;
    }
    if (!texture)
        texture = new TexturePictureNode(window());
    texture->renderer = std::move(renderer);
    texture->synchronize(pixelSize, boundingRect());
    return texture;
}

void PlayerVideoItem::setRenderContextReady(mpv_handle *player, bool isReady, bool convertsInSoftware)
{
    // A report about a core no longer shown is stale.
    const bool ready = isReady && player == player_ && player_;
    if (ready && convertsInSoftware != convertsInSoftware_) {
        convertsInSoftware_ = convertsInSoftware;
        shownPart_ = convertsInSoftware_ ? computeShownPart() : std::nullopt;
        updateWayOfDrawing();
        sendPlacement();
    }
    if (ready == isRenderContextReady_)
        return;
    isRenderContextReady_ = ready;
    emit isRenderContextReadyChanged();
}

bool PlayerVideoItem::drawsWithoutOpenGL()
{
    return isSoftwareSceneGraph();
}
