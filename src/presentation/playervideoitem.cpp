#include "playervideoitem.h"

#include "nativedisplay.h"
#include "pictureconversion.h"
#include "preparedrendercontext.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mpv/client.h>
#include <mpv/render_gl.h>
#include <mutex>

// Carries calls from mpv's threads and the render thread to the item on the main thread. The item
// detaches itself on destruction, so a late callback finds nothing to call; calls already posted to
// the item are dropped with it by Qt.
struct PictureUpdateRelay {
    std::mutex mutex;
    PlayerVideoItem *item = nullptr;
    // Whether the item, drawing directly, is visible: an invisible item's node is not synchronized, yet
    // the window still asks it to draw.
    std::atomic<bool> isShownDirectly = false;

    void requestUpdate()
    {
        std::lock_guard lock(mutex);
        if (item)
            QMetaObject::invokeMethod(item, &QQuickItem::update, Qt::QueuedConnection);
    }

    void reportReady(mpv_handle *player, bool isReady, bool convertsInSoftware)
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
};

namespace {

void *glProcAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

void onMpvRenderUpdate(void *relay)
{
    static_cast<PictureUpdateRelay *>(relay)->requestUpdate();
}

// The conversion for the current OpenGL context (see PictureConversion).
PictureConversion chooseConversion()
{
    const auto *renderer = reinterpret_cast<const char *>(
        QOpenGLContext::currentContext()->functions()->glGetString(GL_RENDERER));
    return pictureConversionFor(QByteArray(renderer ? renderer : ""));
}

// The render context of one picture and the drawing through it. Render thread only; it moves between
// the picture's nodes when the way of drawing changes.
class PictureRenderer {
public:
    explicit PictureRenderer(std::shared_ptr<PictureUpdateRelay> relay)
        : relay_(std::move(relay))
    {
    }
    ~PictureRenderer() { freeContext(); }

    void setPlayer(mpv_handle *player)
    {
        if (player == player_)
            return;
        freeContext();
        player_ = player;
    }

    // Creates the render context once a core is set (or takes the one prepared for the core); the
    // OpenGL context must be current.
    bool ensureContext()
    {
        if (context_)
            return true;
        if (!player_)
            return false;
        // A software context made before the window could draw, with the core's first file already
        // opening on it.
        if (mpv_render_context *prepared = PreparedRenderContext::take(player_)) {
            context_ = prepared;
            conversion_ = PictureConversion::software;
        } else if (!createContext()) {
            return false;
        }
        mpv_render_context_set_update_callback(context_, onMpvRenderUpdate, relay_.get());
        relay_->reportReady(player_, true, convertsInSoftware());
        return true;
    }

    bool hasContext() const { return context_ != nullptr; }
    bool convertsInSoftware() const { return conversion_ == PictureConversion::software; }

    // Whether mpv has a frame not yet drawn. Also acknowledges mpv's update notification.
    bool hasNewFrame()
    {
        return context_ && (mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME) != 0;
    }

    // What the texture of a software conversion holds, in memory order.
    enum class TextureLayout { rgba, bgra };

    // Draws the current frame into the whole of `size` of framebuffer `fbo` (OpenGL conversion only).
    void render(GLuint fbo, QSize size, bool flipY)
    {
        if (!context_)
            return;
        // The scene graph leaves the state of its last draw of the previous frame: blending and depth
        // testing are on after any translucent item. mpv draws its passes with the default state and
        // produces a black picture otherwise.
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        gl->glDisable(GL_BLEND);
        gl->glDisable(GL_DEPTH_TEST);
        gl->glDisable(GL_STENCIL_TEST);
        gl->glDisable(GL_SCISSOR_TEST);
        gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mpv_opengl_fbo target{static_cast<int>(fbo), size.width(), size.height(), 0};
        int flip = flipY ? 1 : 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(context_, params);
    }

    // Converts the current frame into the top-left `size` of `texture`, a texture at least that large
    // allocated with `layout` (software conversion only); mpv places the picture in it by the core's
    // placement options.
    void convertInto(GLuint texture, QSize size, TextureLayout layout)
    {
        if (!context_)
            return;
        // mpv's converters want rows and the start aligned to 64 bytes.
        constexpr std::size_t alignment = 64;
        const std::size_t stride = (std::size_t(size.width()) * 4 + alignment - 1) / alignment * alignment;
        const std::size_t bytes = stride * std::size_t(size.height());
        if (bytes > pixelBytes_) {
            pixels_.reset(static_cast<std::byte *>(std::aligned_alloc(alignment, bytes)));
            pixelBytes_ = pixels_ ? bytes : 0;
            if (!pixels_)
                return;
        }
        int pixelSize[2] = {size.width(), size.height()};
        std::size_t rowBytes = stride;
        // The texture's own layout, so that the upload is a plain copy.
        const bool isBgra = layout == TextureLayout::bgra;
        const char *format = isBgra ? "bgr0" : "rgb0";
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, pixelSize},
                                     {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>(format)},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &rowBytes},
                                     {MPV_RENDER_PARAM_SW_POINTER, pixels_.get()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_render(context_, params) < 0)
            return;
        makeOpaque(size, stride);
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, int(stride / 4));
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), isBgra ? GL_BGRA : GL_RGBA,
                            GL_UNSIGNED_BYTE, pixels_.get());
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
    }

private:
    // Makes the render context of the conversion the current OpenGL context calls for.
    bool createContext()
    {
        if (!QOpenGLContext::currentContext())
            return false;
        conversion_ = chooseConversion();
        const bool isSoftware = conversion_ == PictureConversion::software;
        mpv_opengl_init_params glInit{glProcAddress, nullptr};
        const char *openGL = MPV_RENDER_API_TYPE_OPENGL;
        // With the display, a hardware decoder's frames reach OpenGL without a copy through memory.
        const NativeDisplay display = nativeDisplay();
        const mpv_render_param displayParam =
            display.kind == NativeDisplay::Kind::x11
                ? mpv_render_param{MPV_RENDER_PARAM_X11_DISPLAY, display.handle}
            : display.kind == NativeDisplay::Kind::wayland
                ? mpv_render_param{MPV_RENDER_PARAM_WL_DISPLAY, display.handle}
                : mpv_render_param{MPV_RENDER_PARAM_INVALID, nullptr};
        mpv_render_param openGLParams[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(openGL)},
                                           {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                                           displayParam,
                                           {MPV_RENDER_PARAM_INVALID, nullptr}};
        const char *software = MPV_RENDER_API_TYPE_SW;
        mpv_render_param softwareParams[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(software)},
                                             {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&context_, player_, isSoftware ? softwareParams : openGLParams) < 0) {
            context_ = nullptr;
            return false;
        }
        return true;
    }

    // mpv leaves the fourth byte of each pixel undefined; where the picture is blended (in a layer, a
    // window with an alpha channel) it must read as opaque.
    void makeOpaque(QSize size, std::size_t stride)
    {
        constexpr std::uint32_t alpha = std::endian::native == std::endian::little ? 0xff000000u : 0xffu;
        for (int y = 0; y < size.height(); ++y) {
            auto *row = reinterpret_cast<std::uint32_t *>(pixels_.get() + std::size_t(y) * stride);
            for (int x = 0; x < size.width(); ++x)
                row[x] |= alpha;
        }
    }

    void freeContext()
    {
        if (!context_)
            return;
        // Blocks until mpv's threads are done with the context; no callback runs afterwards.
        mpv_render_context_free(context_);
        context_ = nullptr;
        relay_->reportReady(player_, false, false);
    }

    struct FreeAligned {
        void operator()(std::byte *pixels) const { std::free(pixels); }
    };

    std::shared_ptr<PictureUpdateRelay> relay_;
    mpv_handle *player_ = nullptr;
    mpv_render_context *context_ = nullptr;
    PictureConversion conversion_ = PictureConversion::openGL;
    // The software conversion's picture, before it goes to the texture.
    std::unique_ptr<std::byte, FreeAligned> pixels_;
    std::size_t pixelBytes_ = 0;
};

// What the picture nodes share: the renderer, which the next node takes over.
class PictureNodeBase {
public:
    virtual ~PictureNodeBase() = default;
    std::unique_ptr<PictureRenderer> renderer;
};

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
// scene graph draws anything: no texture and no second pass over the pixels. Only valid while the item
// covers the whole window unrotated; everything the scene graph draws lands on top of it. Since the
// back buffer is cleared for every frame of the window, the picture is drawn each time: through
// OpenGL mpv draws the current frame again; converted in software, the picture of the placement's
// area is converted once per new frame into a texture, which each frame of the window copies in.
class DirectPictureNode : public QObject, public QSGNode, public PictureNodeBase {
public:
    DirectPictureNode(QQuickWindow *window, std::shared_ptr<PictureUpdateRelay> relay)
        : window_(window)
        , relay_(std::move(relay))
    {
        connect(window, &QQuickWindow::beforeRenderPassRecording, this, &DirectPictureNode::render,
                Qt::DirectConnection);
    }

    // `area`: where the placement puts the picture, in window pixels.
    void synchronize(QSize pixelSize, QRect area)
    {
        renderer->ensureContext();
        pixelSize_ = pixelSize;
        area_ = area;
    }

private:
    void render()
    {
        const bool hasNewFrame = renderer->hasNewFrame();
        if (!renderer->hasContext() || !relay_->isShownDirectly)
            return;
        window_->beginExternalCommands();
        QOpenGLContext *context = QOpenGLContext::currentContext();
        if (renderer->convertsInSoftware())
            copyConvertedPicture(context, hasNewFrame);
        else
            renderer->render(context->defaultFramebufferObject(), pixelSize_, true);
        window_->endExternalCommands();
    }

    void copyConvertedPicture(QOpenGLContext *context, bool hasNewFrame)
    {
        const QRect area = area_.intersected(QRect(QPoint(), pixelSize_));
        if (area.isEmpty())
            return;
        auto *gl = context->extraFunctions();
        if (picture_.size != area.size()) {
            picture_.allocate(gl, area.size());
            hasNewFrame = true;
        }
        if (hasNewFrame)
            renderer->convertInto(picture_.texture, area.size(), PictureRenderer::TextureLayout::bgra);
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
    QRect area_;
    ConvertedPicture picture_;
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
    // The way of drawing first: a turned placement must never reach a software conversion.
    updateWayOfDrawing();
    if (isDrawingDirectly_)
        sendPlacement();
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
    // Through a texture the item's own geometry places the picture: mpv fills the texture.
    // Converted in software, mpv fills a picture of the area's size, which the window then copies to
    // the area.
    MpvPicturePlacement placement = isDrawingDirectly_ ? directPlacement_ : MpvPicturePlacement{};
    if (isDrawingDirectly_ && convertsInSoftware_)
        placement.marginLeft = placement.marginTop = placement.marginRight = placement.marginBottom = 0;
    const QColor background = isDrawingDirectly_ ? directBackground_ : QColor(Qt::black);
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
        relay_->isShownDirectly = isDrawingDirectly_ && isVisible();
    if (change == ItemSceneChange) {
        disconnect(windowSizeConnections_[0]);
        disconnect(windowSizeConnections_[1]);
        // Drawing directly, mpv draws at the window's size, which the node learns only when the item
        // is synchronized: a window that grows while the picture is paused (no new frame comes) would
        // otherwise keep the picture at its old size in a corner.
        if (value.window) {
            const auto redraw = [this] {
                if (isDrawingDirectly_)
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
    // mpv's software conversion does not turn the picture it places: a turned picture goes through
    // the texture, which the scene graph turns with the item.
    const bool isTurned = directPlacement_.rotationDegrees % 360 != 0;
    const bool direct = drawsDirectly_ && !(convertsInSoftware_ && isTurned);
    if (direct == isDrawingDirectly_)
        return;
    isDrawingDirectly_ = direct;
    relay_->isShownDirectly = isDrawingDirectly_ && isVisible();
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
    const bool wantsDirect = isDrawingDirectly_;
    auto *texture = dynamic_cast<TexturePictureNode *>(oldNode);
    auto *direct = dynamic_cast<DirectPictureNode *>(oldNode);
    if ((wantsDirect && !direct) || (!wantsDirect && !texture) || pixelSize.isEmpty()) {
        delete oldNode;
        oldNode = nullptr;
        texture = nullptr;
        direct = nullptr;
    }
    if (!renderer)
        renderer = std::make_unique<PictureRenderer>(relay_);
    renderer->setPlayer(player_);
    if (pixelSize.isEmpty())
        return nullptr;

    if (wantsDirect) {
        if (!direct)
            direct = new DirectPictureNode(window(), relay_);
        direct->renderer = std::move(renderer);
        const QSize windowPixels = window()->size() * window()->effectiveDevicePixelRatio();
        direct->synchronize(windowPixels, mpvPlacementArea(directPlacement_, windowPixels));
        return direct;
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
        updateWayOfDrawing();
        sendPlacement();
    }
    if (ready == isRenderContextReady_)
        return;
    isRenderContextReady_ = ready;
    emit isRenderContextReadyChanged();
}
