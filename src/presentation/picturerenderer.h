#pragma once

#include "nativedisplay.h"
#include "pictureconversion.h"
#include "preparedrendercontext.h"

#include <QByteArray>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSize>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mpv/render_gl.h>
#include <mutex>
#include <utility>

struct mpv_handle;
class PlayerVideoItem;

// Carries calls from mpv's threads and the render thread to the item on the main thread. The item
// detaches itself on destruction, so a late callback finds nothing to call; calls already posted to
// the item are dropped with it by Qt.
struct PictureUpdateRelay {
    std::mutex mutex;
    PlayerVideoItem *item = nullptr;
    // Whether the item, drawing directly, is visible: an invisible item's node is not synchronized, yet
    // the window still asks it to draw.
    std::atomic<bool> isShownDirectly = false;

    void requestUpdate();
    void reportReady(mpv_handle *player, bool isReady, bool convertsInSoftware);
};

// The render context of one picture and the drawing through it. Render thread only; it moves between
// the picture's nodes when the way of drawing changes.
class PictureRenderer {
public:
    // `withoutOpenGL`: the window draws without OpenGL (Qt Quick's software scene graph), so the picture
    // is always converted in software and no OpenGL context is ever current.
    PictureRenderer(std::shared_ptr<PictureUpdateRelay> relay, bool withoutOpenGL)
        : relay_(std::move(relay))
        , isWithoutOpenGL_(withoutOpenGL)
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
    // OpenGL context must be current unless the window draws without OpenGL.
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

    // A picture converted in software: its first pixel and the bytes from one row to the next.
    struct ConvertedPicture {
        std::byte *pixels = nullptr;
        std::size_t stride = 0;
    };

    // Converts the current frame into memory of `size` pixels in `layout` (software conversion only);
    // mpv places the picture in it by the core's placement options. No pixels when the conversion
    // fails.
    ConvertedPicture convert(QSize size, TextureLayout layout)
    {
        if (!context_)
            return {};
        const std::size_t stride = alignedStride(size.width());
        std::byte *pixels = ensurePixels(pixels_, pixelBytes_, stride * std::size_t(size.height()));
        if (!pixels)
            return {};
        int pixelSize[2] = {size.width(), size.height()};
        std::size_t rowBytes = stride;
        // The texture's own layout, so that the upload is a plain copy; with an alpha channel, which mpv
        // fills as opaque (its formats without one leave the fourth byte undefined, which would show
        // wherever the picture is blended: in a layer, in a window with an alpha channel, in a grab).
        const char *format = layout == TextureLayout::bgra ? "bgra" : "rgba";
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, pixelSize},
                                     {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>(format)},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &rowBytes},
                                     {MPV_RENDER_PARAM_SW_POINTER, pixels},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_render(context_, params) < 0)
            return {};
        return {pixels, stride};
    }

    // Converts the current frame into `target`, memory of `size` pixels laid out as mpv's `format`
    // (bgra, rgba: mpv fills the alpha byte as opaque) with rows `target.stride` bytes apart, both
    // aligned to 64 bytes for mpv's fastest converters (others work, slower). False when it fails.
    bool convertTo(ConvertedPicture target, QSize size, const char *format)
    {
        if (!context_ || !target.pixels || size.isEmpty())
            return false;
        int pixelSize[2] = {size.width(), size.height()};
        std::size_t rowBytes = target.stride;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, pixelSize},
                                     {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>(format)},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &rowBytes},
                                     {MPV_RENDER_PARAM_SW_POINTER, target.pixels},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        return mpv_render_context_render(context_, params) >= 0;
    }

    // Converts the current frame at `size` in `layout` and turns it clockwise by `quarterTurns`: the
    // picture as the window shows it (of `size` transposed for an odd number of turns). Both live in
    // the renderer's own memory until the next conversion; no pixels when the conversion fails.
    ConvertedPicture convertTurned(QSize size, TextureLayout layout, int quarterTurns)
    {
        const ConvertedPicture picture = convert(size, layout);
        if (!picture.pixels || quarterTurns % 4 == 0)
            return picture;
        const QSize turnedSize = quarterTurns % 2 != 0 ? size.transposed() : size;
        const std::size_t turnedStride = alignedStride(turnedSize.width());
        std::byte *turned =
            ensurePixels(turnedPixels_, turnedPixelBytes_, turnedStride * std::size_t(turnedSize.height()));
        if (!turned)
            return {};
        turnPicture(picture, size, {turned, turnedStride}, quarterTurns);
        return {turned, turnedStride};
    }

    // Converts the current frame at `size` and writes it turned clockwise by `quarterTurns` into the
    // top-left of `texture`, a texture at least that large allocated with `layout` (software conversion
    // only).
    void convertInto(GLuint texture, QSize size, TextureLayout layout, int quarterTurns = 0)
    {
        const ConvertedPicture picture = convertTurned(size, layout, quarterTurns);
        if (picture.pixels)
            upload(texture, picture, quarterTurns % 2 != 0 ? size.transposed() : size, layout);
    }

    static void upload(GLuint texture, ConvertedPicture picture, QSize size, TextureLayout layout)
    {
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        gl->glBindTexture(GL_TEXTURE_2D, texture);
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, int(picture.stride / 4));
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(),
                            layout == TextureLayout::bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE,
                            picture.pixels);
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
    }

private:
    // Makes the render context of the conversion the current OpenGL context calls for.
    bool createContext()
    {
        if (!isWithoutOpenGL_ && !QOpenGLContext::currentContext())
            return false;
        conversion_ = isWithoutOpenGL_ ? PictureConversion::software : chooseConversion();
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
    using AlignedPixels = std::unique_ptr<std::byte, FreeAligned>;

    // mpv's converters want rows and the start aligned to 64 bytes.
    static constexpr std::size_t alignment = 64;
    static std::size_t alignedStride(int width)
    {
        return (std::size_t(width) * 4 + alignment - 1) / alignment * alignment;
    }
    // `pixels`, grown to at least `bytes`; null when memory runs out.
    static std::byte *ensurePixels(AlignedPixels &pixels, std::size_t &capacity, std::size_t bytes)
    {
        if (bytes > capacity) {
            pixels.reset(static_cast<std::byte *>(std::aligned_alloc(alignment, bytes)));
            capacity = pixels ? bytes : 0;
        }
        return pixels.get();
    }

public:
    // Writes `source` (of `size`) turned clockwise by one, two or three quarter turns into `target`.
    static void turnPicture(ConvertedPicture source, QSize size, ConvertedPicture target, int quarterTurns)
    {
        switch (quarterTurns % 4) {
        case 1:
            turnPicture<1>(source, size, target);
            break;
        case 2:
            turnPicture<2>(source, size, target);
            break;
        case 3:
            turnPicture<3>(source, size, target);
            break;
        default:
            break;
        }
    }
    // Square blocks keep both sides' rows in the cache while the columns are walked.
    template <int turns> static void turnPicture(ConvertedPicture source, QSize size, ConvertedPicture target)
    {
        const QSize targetSize = turns % 2 != 0 ? size.transposed() : size;
        const std::size_t sourcePixelsPerRow = source.stride / 4;
        const auto *sourcePixels = reinterpret_cast<const std::uint32_t *>(source.pixels);
        constexpr int block = 32;
        for (int blockY = 0; blockY < targetSize.height(); blockY += block) {
            for (int blockX = 0; blockX < targetSize.width(); blockX += block) {
                const int endY = std::min(blockY + block, targetSize.height());
                const int endX = std::min(blockX + block, targetSize.width());
                for (int y = blockY; y < endY; ++y) {
                    auto *row =
                        reinterpret_cast<std::uint32_t *>(target.pixels + std::size_t(y) * target.stride);
                    for (int x = blockX; x < endX; ++x) {
                        // Where the target's pixel (x, y) comes from in the source.
                        const auto [sourceX, sourceY] =
                            turns == 1   ? std::pair(y, size.height() - 1 - x)
                            : turns == 2 ? std::pair(size.width() - 1 - x, size.height() - 1 - y)
                                         : std::pair(size.width() - 1 - y, x);
                        row[x] =
                            sourcePixels[std::size_t(sourceY) * sourcePixelsPerRow + std::size_t(sourceX)];
                    }
                }
            }
        }
    }

private:
    static void *glProcAddress(void *, const char *name)
    {
        QOpenGLContext *context = QOpenGLContext::currentContext();
        return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
    }
    static void onMpvRenderUpdate(void *relay) { static_cast<PictureUpdateRelay *>(relay)->requestUpdate(); }
    // The conversion for the current OpenGL context (see PictureConversion).
    static PictureConversion chooseConversion()
    {
        const auto *renderer = reinterpret_cast<const char *>(
            QOpenGLContext::currentContext()->functions()->glGetString(GL_RENDERER));
        return pictureConversionFor(QByteArray(renderer ? renderer : ""));
    }

    std::shared_ptr<PictureUpdateRelay> relay_;
    bool isWithoutOpenGL_ = false;
    mpv_handle *player_ = nullptr;
    mpv_render_context *context_ = nullptr;
    PictureConversion conversion_ = PictureConversion::openGL;
    // The software conversion's picture before it goes to the texture, and the same turned.
    AlignedPixels pixels_;
    std::size_t pixelBytes_ = 0;
    AlignedPixels turnedPixels_;
    std::size_t turnedPixelBytes_ = 0;
};

// What the picture nodes share: the renderer, which the next node takes over.
class PictureNodeBase {
public:
    virtual ~PictureNodeBase() = default;
    std::unique_ptr<PictureRenderer> renderer;
};
