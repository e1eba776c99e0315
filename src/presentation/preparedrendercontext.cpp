#include "preparedrendercontext.h"

#include "pictureconversion.h"
#include "scenegraphsetup.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <array>
#include <cstddef>
#include <mpv/render.h>
#include <mutex>
#include <utility>

namespace {

// The context waiting to be taken, and its core. `mutex` guards every render call on the context
// until it is taken.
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

// The conversion the windows will call for: software in the software scene graph; with OpenGL, what a
// context of the same platform calls for; nothing when no OpenGL context can be made.
std::optional<PictureConversion> windowConversion()
{
    // The software scene graph draws without OpenGL: the picture is always converted in software.
    if (isSoftwareSceneGraph())
        return PictureConversion::software;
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

// mpv's update callback: wakes the worker that takes the first frame. Called on mpv's threads, which
// may hold locks of the core: it only sets a flag.
void PreparedRenderContext::updateRequested(void *prepared)
{
    auto *self = static_cast<PreparedRenderContext *>(prepared);
    {
        std::lock_guard lock(self->signalMutex_);
        self->hasUpdate_ = true;
    }
    self->signal_.notify_one();
}

void PreparedRenderContext::takeFirstFrame()
{
    for (;;) {
        {
            std::unique_lock lock(signalMutex_);
            signal_.wait(lock, [this] { return hasUpdate_ || isStopping_; });
            if (isStopping_)
                return;
            hasUpdate_ = false;
        }
        Waiting &slot = waiting();
        std::lock_guard lock(slot.mutex);
        if (!slot.context)
            return;
        if ((mpv_render_context_update(slot.context) & MPV_RENDER_UPDATE_FRAME) == 0)
            continue;
        // A few pixels of it are enough: mpv keeps the frame and draws it again at the window's size.
        constexpr int side = 16;
        alignas(64) std::array<std::byte, side * side * 4> pixels{};
        int size[2] = {side, side};
        std::size_t stride = side * 4;
        const char *format = "rgb0";
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                     {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>(format)},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, pixels.data()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(slot.context, params);
        return;
    }
}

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
    slot.player = player;
    slot.context = context;
    isPrepared_ = true;
    mpv_render_context_set_update_callback(context, &PreparedRenderContext::updateRequested, this);
    firstFrameTaker_ = std::thread(&PreparedRenderContext::takeFirstFrame, this);
}

PreparedRenderContext::~PreparedRenderContext()
{
    if (!isPrepared_)
        return;
    {
        std::lock_guard lock(signalMutex_);
        isStopping_ = true;
    }
    signal_.notify_one();
    firstFrameTaker_.join();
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
