#include "playervideoitem.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickWindow>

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

class PlayerVideoRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit PlayerVideoRenderer(std::shared_ptr<PictureUpdateRelay> relay)
        : m_relay(std::move(relay))
    {
    }

    ~PlayerVideoRenderer() override { freeContext(); }

    void synchronize(QQuickFramebufferObject *item) override
    {
        auto *picture = static_cast<PlayerVideoItem *>(item);
        if (picture->player() != m_player) {
            freeContext();
            m_player = picture->player();
        }
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        m_needsFullRender = true;
        ensureContext();
        return new QOpenGLFramebufferObject(size);
    }

    void render() override
    {
        ensureContext();
        if (!m_context) {
            clearToBlack();
            return;
        }
        // Draw only when mpv has a new frame or the target changed; otherwise the framebuffer still
        // holds the current picture.
        const bool hasNewFrame = (mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME) != 0;
        if (!hasNewFrame && !m_needsFullRender)
            return;
        m_needsFullRender = false;

        QOpenGLFramebufferObject *target = framebufferObject();
        mpv_opengl_fbo fbo{static_cast<int>(target->handle()), target->width(), target->height(), 0};
        // Qt samples the framebuffer bottom-up, as mpv draws it into an offscreen target.
        int flipY = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(m_context, params);
    }

private:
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
        m_relay->reportReady(m_player, false);
    }

    void clearToBlack()
    {
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }

    std::shared_ptr<PictureUpdateRelay> m_relay;
    mpv_handle *m_player = nullptr;
    mpv_render_context *m_context = nullptr;
    bool m_needsFullRender = true;
};

} // namespace

PlayerVideoItem::PlayerVideoItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent)
    , m_relay(std::make_shared<PictureUpdateRelay>())
{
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

QQuickFramebufferObject::Renderer *PlayerVideoItem::createRenderer() const
{
    return new PlayerVideoRenderer(m_relay);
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
