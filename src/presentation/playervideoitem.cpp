#include "playervideoitem.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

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

    void requestUpdate()
    {
        std::lock_guard lock(mutex);
        if (item)
            QMetaObject::invokeMethod(item, &QQuickItem::update, Qt::QueuedConnection);
    }

    void reportReady(mpv_handle *player, bool isReady)
    {
        std::lock_guard lock(mutex);
        if (item) {
            QMetaObject::invokeMethod(
                item, [target = item, player, isReady] { target->setRenderContextReady(player, isReady); },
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

// The picture's scene graph node. It lives on the render thread: synchronize() runs there while the
// main thread is blocked, render() before each frame of the window.
class PictureNode : public QObject, public QSGSimpleTextureNode {
public:
    PictureNode(QQuickWindow *window, std::shared_ptr<PictureUpdateRelay> relay)
        : m_window(window)
        , m_relay(std::move(relay))
    {
        setOwnsTexture(true);
        connect(window, &QQuickWindow::beforeRendering, this, &PictureNode::render, Qt::DirectConnection);
    }

    ~PictureNode() override { freeContext(); }

    void synchronize(mpv_handle *player, QSize pixelSize, const QRectF &rect)
    {
        if (player != m_player) {
            freeContext();
            m_player = player;
        }
        ensureContext();
        if (!m_framebuffer || m_framebuffer->size() != pixelSize) {
            m_framebuffer = std::make_unique<QOpenGLFramebufferObject>(pixelSize);
            // Opaque: the scene graph draws it without blending and skips what lies behind it.
            setTexture(QNativeInterface::QSGOpenGLTexture::fromNative(m_framebuffer->texture(), m_window,
                                                                      pixelSize, {}));
            m_needsFullRender = true;
        }
        setRect(rect);
        m_isRenderPending = true;
    }

private:
    void render()
    {
        if (!m_isRenderPending || !m_framebuffer)
            return;
        m_isRenderPending = false;
        m_window->beginExternalCommands();
        if (!m_context) {
            if (m_needsFullRender)
                clearToBlack();
        } else {
            // Draw only when mpv has a new frame or the target changed; otherwise the texture still
            // holds the current picture.
            const bool hasNewFrame = (mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME) != 0;
            if (hasNewFrame || m_needsFullRender) {
                mpv_opengl_fbo fbo{static_cast<int>(m_framebuffer->handle()), m_framebuffer->width(),
                                   m_framebuffer->height(), 0};
                mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                             {MPV_RENDER_PARAM_INVALID, nullptr}};
                mpv_render_context_render(m_context, params);
                markDirty(QSGNode::DirtyMaterial);
            }
        }
        m_needsFullRender = false;
        m_window->endExternalCommands();
    }

    void ensureContext()
    {
        if (m_context || !m_player || !QOpenGLContext::currentContext())
            return;
        mpv_opengl_init_params glInit{glProcAddress, nullptr};
        const char *apiType = MPV_RENDER_API_TYPE_OPENGL;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(apiType)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_context, m_player, params) < 0) {
            m_context = nullptr;
            return;
        }
        mpv_render_context_set_update_callback(m_context, onMpvRenderUpdate, m_relay.get());
        m_needsFullRender = true;
        m_relay->reportReady(m_player, true);
    }

    void freeContext()
    {
        if (!m_context)
            return;
        // Blocks until mpv's threads are done with the context; no callback runs afterwards.
        mpv_render_context_free(m_context);
        m_context = nullptr;
        m_needsFullRender = true;
        m_relay->reportReady(m_player, false);
    }

    void clearToBlack()
    {
        m_framebuffer->bind();
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        m_framebuffer->release();
        markDirty(QSGNode::DirtyMaterial);
    }

    QQuickWindow *m_window = nullptr;
    std::shared_ptr<PictureUpdateRelay> m_relay;
    mpv_handle *m_player = nullptr;
    mpv_render_context *m_context = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> m_framebuffer;
    bool m_needsFullRender = true;
    bool m_isRenderPending = false;
};

} // namespace

PlayerVideoItem::PlayerVideoItem(QQuickItem *parent)
    : QQuickItem(parent)
    , m_relay(std::make_shared<PictureUpdateRelay>())
{
    setFlag(ItemHasContents);
    m_relay->item = this;
}

PlayerVideoItem::~PlayerVideoItem()
{
    std::lock_guard lock(m_relay->mutex);
    m_relay->item = nullptr;
}

void PlayerVideoItem::setPlayer(mpv_handle *player)
{
    if (player == m_player)
        return;
    m_player = player;
    if (m_player) {
        // The item's geometry decides what part of the picture shows; the core fills the item.
        mpv_set_property_string(m_player, "panscan", "1.0");
        mpv_set_property_string(m_player, "keepaspect", "yes");
    }
    setRenderContextReady(nullptr, false);
    update();
}

void PlayerVideoItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *PlayerVideoItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    const QSize pixelSize = (size() * window()->effectiveDevicePixelRatio()).toSize();
    if (pixelSize.isEmpty()) {
        delete oldNode;
        return nullptr;
    }
    auto *node = static_cast<PictureNode *>(oldNode);
    if (!node)
        node = new PictureNode(window(), m_relay);
    node->synchronize(m_player, pixelSize, boundingRect());
    return node;
}

void PlayerVideoItem::setRenderContextReady(mpv_handle *player, bool isReady)
{
    // A report about a core no longer shown is stale.
    const bool ready = isReady && player == m_player && m_player;
    if (ready == m_isRenderContextReady)
        return;
    m_isRenderContextReady = ready;
    emit isRenderContextReadyChanged();
}
