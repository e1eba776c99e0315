#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

struct mpv_handle;
struct mpv_render_context;

// A render context made for a media core on the main thread, before the window has drawn anything, so
// that the core opens, reads and decodes its first file while the window is still being built (mpv's
// libmpv video output cannot open without a render context). Only where the picture will be converted
// in software (see PictureConversion): that context needs no OpenGL context, whereas an OpenGL one
// belongs to the window's OpenGL context, which exists only once the window is exposed. In Qt Quick's
// software scene graph the conversion is always software; with the OpenGL one, whether it is software is
// asked of an OpenGL context of the same platform made and dropped here.
//
// The picture that draws the core takes the context over (take(), on the render thread) and frees it
// as it frees any other. One not taken is freed with this object.
//
// Threads: made and destroyed on the main thread, after the application object; take() from any thread.
// One core at a time: a second object in the same process prepares nothing.
// Ownership: the core is not owned and must outlive this object (free the context before the core).
class PreparedRenderContext {
public:
    // Prepares a context for `player` when the picture will be converted in software; otherwise (or
    // when mpv refuses one) nothing, and the picture makes its context as usual.
    explicit PreparedRenderContext(mpv_handle *player);
    ~PreparedRenderContext();
    PreparedRenderContext(const PreparedRenderContext &) = delete;
    PreparedRenderContext &operator=(const PreparedRenderContext &) = delete;

    // Whether a context was prepared (taken or not): the core may load its first file now.
    bool isPrepared() const { return isPrepared_; }

    // The context prepared for `player`, handed over once, to the caller, who frees it
    // (mpv_render_context_free) before the core goes; null when none waits for that core.
    static mpv_render_context *take(mpv_handle *player);

private:
    static void updateRequested(void *prepared);
    void takeFirstFrame();

    bool isPrepared_ = false;
    // Until the picture takes the context over, a worker draws the core's first frame once, off
    // screen: mpv's video output holds that frame (and the core its reports, the picture's size among
    // them) until a render takes it.
    std::thread firstFrameTaker_;
    std::mutex signalMutex_;
    std::condition_variable signal_;
    bool hasUpdate_ = false;
    bool isStopping_ = false;
};
