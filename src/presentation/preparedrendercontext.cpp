#include "preparedrendercontext.h"

#include "pictureconversion.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <mpv/render.h>
#include <mutex>
#include <utility>

namespace {

// The context waiting to be taken, and its core.
struct Waiting {
    std::mutex mutex;
    mpv_handle *player = nullptr;
    mpv_render_context *context = nullptr;
};

Waiting &waiting()
{
    static Waiting instance;
    return instance;
}

// mpv asks for an update when a frame is ready; the picture that takes the context sets its own
// callback and asks mpv itself at once.
void ignoreUpdate(void *) {}

// The conversion the window's OpenGL will call for, from a context of the same platform; nothing when
// no OpenGL context can be made.
std::optional<PictureConversion> windowConversion()
{
    if (const std::optional<PictureConversion> chosen = chosenPictureConversion())
        return chosen;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return std::nullopt;
    const auto *renderer = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const PictureConversion conversion = pictureConversionFor(QByteArray(renderer ? renderer : ""));
    context.doneCurrent();
    return conversion;
}

} // namespace

PreparedRenderContext::PreparedRenderContext(mpv_handle *player)
{
    if (!player || windowConversion() != PictureConversion::software)
        return;
    Waiting &slot = waiting();
    std::lock_guard lock(slot.mutex);
    if (slot.player)
        return;
    const char *software = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(software)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context *context = nullptr;
    if (mpv_render_context_create(&context, player, params) < 0)
        return;
    mpv_render_context_set_update_callback(context, ignoreUpdate, nullptr);
    slot.player = player;
    slot.context = context;
    isPrepared_ = true;
}

PreparedRenderContext::~PreparedRenderContext()
{
    if (!isPrepared_)
        return;
    Waiting &slot = waiting();
    std::lock_guard lock(slot.mutex);
    if (slot.context)
        mpv_render_context_free(slot.context);
    slot.context = nullptr;
    slot.player = nullptr;
}

mpv_render_context *PreparedRenderContext::take(mpv_handle *player)
{
    Waiting &slot = waiting();
    std::lock_guard lock(slot.mutex);
    if (!player || player != slot.player)
        return nullptr;
    return std::exchange(slot.context, nullptr);
}
