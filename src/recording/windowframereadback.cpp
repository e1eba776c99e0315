#include "windowframereadback.h"

#include "softwareframetap.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QQuickWindow>
#include <QRunnable>

#include <algorithm>
#include <array>
#include <atomic>
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <mutex>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nanosecondsNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

} // namespace

struct WindowFrameReadback::Ring {
    // One read on its way from the back buffer: a pixel-buffer object and the fence after the read.
    struct Slot {
        GLuint buffer = 0;
        GLsync fence = nullptr;
        QSize bufferSize; // what the buffer was allocated for
        QSize size;       // of the read on its way
        std::uint64_t order = 0;
        bool isPending = false;
        bool isFromWake = false;
        bool isRgba = false; // read as RGBA (OpenGL ES), else BGRA
    };
    // Three reads on their way cover a graphics processor that runs two frames behind.
    static constexpr std::size_t slotCount = 3;

    QQuickWindow *window = nullptr;
    QRect area;
    std::chrono::nanoseconds interval{0};
    int poolDepth = 1;

    // Render thread only.
    std::array<Slot, slotCount> ring;
    std::uint64_t readCount = 0;
    QSize framebufferSize;
    std::int64_t lastReadAt = 0; // nanoseconds of the steady clock
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> pool;

    // Shared with the readers of frames and the wake-up.
    mutable std::mutex mutex;
    Frame latest; // guarded by mutex
    // When the newest read not yet collected was made (0 for none), and whether a frame the readback
    // asked for made it: such a read waits for the window's next frame without a further wake-up.
    std::atomic<std::int64_t> waitingSince{0};
    std::atomic<bool> isWaitingFromWake{false};
    std::atomic<bool> isWakeRequested{false};
    std::atomic<bool> isStopped{false};

    // On a software rasteriser the "graphics processor" is this machine's CPU, which has drawn the
    // frame by the time it is swapped anyway: the rectangle is read at once, straight into a frame
    // (rows from the bottom), for one copy less than through a pixel-buffer object.
    std::optional<bool> readsAtOnce;

    void afterSynchronizing() { framebufferSize = window->size() * window->effectiveDevicePixelRatio(); }

    void afterRendering()
    {
        QOpenGLContext *context = QOpenGLContext::currentContext();
        if (isStopped || !context)
            return;
        // The scene's commands are carried out before these; the back buffer holds the frame.
        window->beginExternalCommands();
        QOpenGLExtraFunctions *gl = context->extraFunctions();
        const bool isWake = isWakeRequested.exchange(false);
        collect(gl);
        const std::int64_t now = nanosecondsNow();
        if (!readsAtOnce)
            readsAtOnce = isSoftwareRasteriser(gl);
        if (now - lastReadAt >= interval.count() * 3 / 4)
            (*readsAtOnce ? readAtOnce(gl, context, now) : read(gl, context, now, isWake));
        window->endExternalCommands();
    }

    static bool isSoftwareRasteriser(QOpenGLExtraFunctions *gl)
    {
        const auto *renderer = reinterpret_cast<const char *>(gl->glGetString(GL_RENDERER));
        const QByteArray name = QByteArray(renderer ? renderer : "").toLower();
        return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software rasterizer");
    }

    // The rectangle of the back buffer that exists now, where OpenGL counts rows from the bottom.
    QRect readableRect() const { return area.intersected(QRect(QPoint(0, 0), framebufferSize)); }
    int bottomRow(const QRect &rect) const { return framebufferSize.height() - rect.y() - rect.height(); }

    void readAtOnce(QOpenGLExtraFunctions *gl, QOpenGLContext *context, std::int64_t now)
    {
        const QRect rect = readableRect();
        if (rect.width() < 2 || rect.height() < 2)
            return;
        std::shared_ptr<std::vector<std::uint8_t>> pixels = freeBuffer();
        if (!pixels)
            return; // every buffer is still with the recording: this frame is given up
        pixels->resize(static_cast<std::size_t>(rect.width()) * static_cast<std::size_t>(rect.height()) * 4);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, context->defaultFramebufferObject());
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        const bool isRgba = context->isOpenGLES();
        gl->glReadPixels(rect.x(), bottomRow(rect), rect.width(), rect.height(), isRgba ? GL_RGBA : GL_BGRA,
                         GL_UNSIGNED_BYTE, pixels->data());
        if (isRgba) {
            const int stride = rect.width() * 4;
            libyuv::ABGRToARGB(pixels->data(), stride, pixels->data(), stride, rect.width(), rect.height());
        }
        lastReadAt = now;
        std::lock_guard lock(mutex);
        latest = {std::move(pixels), rect.size(), true};
    }

    void read(QOpenGLExtraFunctions *gl, QOpenGLContext *context, std::int64_t now, bool isWake)
    {
        const QRect rect = readableRect();
        if (rect.width() < 2 || rect.height() < 2)
            return;
        const auto free = std::find_if(ring.begin(), ring.end(), [](const Slot &s) { return !s.isPending; });
        if (free == ring.end())
            return; // the graphics processor is behind: this frame is given up
        Slot &slot = *free;
        if (!slot.buffer)
            gl->glGenBuffers(1, &slot.buffer);
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
        if (slot.bufferSize != rect.size()) {
            gl->glBufferData(GL_PIXEL_PACK_BUFFER, qsizetype(rect.width()) * rect.height() * 4, nullptr,
                             GL_STREAM_READ);
            slot.bufferSize = rect.size();
        }
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, context->defaultFramebufferObject());
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        // The window's own layout (BGRA) makes the read a plain copy; OpenGL ES promises only RGBA.
        slot.isRgba = context->isOpenGLES();
        gl->glReadPixels(rect.x(), bottomRow(rect), rect.width(), rect.height(),
                         slot.isRgba ? GL_RGBA : GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        slot.fence = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        gl->glFlush(); // else the fence may never be seen to pass
        slot.size = rect.size();
        slot.order = ++readCount;
        slot.isPending = true;
        slot.isFromWake = isWake;
        lastReadAt = now;
        isWaitingFromWake = isWake;
        waitingSince = now;
    }

    // Takes the newest read whose fence has passed into a frame; older ones are given up.
    void collect(QOpenGLExtraFunctions *gl)
    {
        Slot *newest = nullptr;
        for (Slot &slot : ring) {
            if (!slot.isPending)
                continue;
            const GLenum state = gl->glClientWaitSync(slot.fence, 0, 0);
            if (state == GL_TIMEOUT_EXPIRED)
                continue;
            gl->glDeleteSync(slot.fence);
            slot.fence = nullptr;
            slot.isPending = false;
            if (state != GL_WAIT_FAILED && (!newest || slot.order > newest->order))
                newest = &slot;
        }
        const bool isAnyPending =
            std::any_of(ring.begin(), ring.end(), [](const Slot &s) { return s.isPending; });
        if (!isAnyPending)
            waitingSince = 0;
        if (newest)
            publish(gl, *newest);
    }

    void publish(QOpenGLExtraFunctions *gl, const Slot &slot)
    {
        std::shared_ptr<std::vector<std::uint8_t>> pixels = freeBuffer();
        if (!pixels)
            return; // every buffer is still with the recording: this frame is given up
        const auto rowBytes = static_cast<std::size_t>(slot.size.width()) * 4;
        const auto rows = static_cast<std::size_t>(slot.size.height());
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
        const auto *mapped = static_cast<const std::uint8_t *>(
            gl->glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(rowBytes * rows), GL_MAP_READ_BIT));
        if (mapped) {
            pixels->resize(rowBytes * rows);
            // Turned upright (a negative height), in the BGRA order frames have (libyuv's "ARGB").
            const int width = slot.size.width();
            const int height = slot.size.height();
            const auto stride = static_cast<int>(rowBytes);
            if (slot.isRgba)
                libyuv::ABGRToARGB(mapped, stride, pixels->data(), stride, width, -height);
            else
                libyuv::ARGBCopy(mapped, stride, pixels->data(), stride, width, -height);
            gl->glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        }
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        if (!mapped)
            return;
        std::lock_guard lock(mutex);
        latest = {std::move(pixels), slot.size, false};
    }

    // The rectangle out of the window's finished image (Qt Quick's software scene graph), upright.
    void readFromImage(const QImage &image)
    {
        const std::int64_t now = nanosecondsNow();
        if (isStopped || now - lastReadAt < interval.count() * 3 / 4)
            return;
        const QRect rect = area.intersected(image.rect());
        if (rect.width() < 2 || rect.height() < 2)
            return;
        std::shared_ptr<std::vector<std::uint8_t>> pixels = freeBuffer();
        if (!pixels)
            return; // every buffer is still with the recording: this frame is given up
        const int stride = rect.width() * 4;
        pixels->resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(rect.height()));
        const uchar *origin = image.constScanLine(rect.y()) + std::ptrdiff_t(rect.x()) * 4;
        switch (image.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            libyuv::ARGBCopy(origin, int(image.bytesPerLine()), pixels->data(), stride, rect.width(),
                             rect.height());
            break;
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
            libyuv::ABGRToARGB(origin, int(image.bytesPerLine()), pixels->data(), stride, rect.width(),
                               rect.height());
            break;
        default: {
            const QImage converted = image.copy(rect).convertToFormat(QImage::Format_RGB32);
            libyuv::ARGBCopy(converted.constBits(), int(converted.bytesPerLine()), pixels->data(), stride,
                             rect.width(), rect.height());
            break;
        }
        }
        lastReadAt = now;
        std::lock_guard lock(mutex);
        latest = {std::move(pixels), rect.size(), false};
    }

    // A buffer only the pool holds, or a new one while the pool has room; null when all are taken.
    std::shared_ptr<std::vector<std::uint8_t>> freeBuffer()
    {
        for (const auto &buffer : pool) {
            if (buffer.use_count() == 1) {
                // The last reader's reads of the buffer come before the writes of the next frame.
                std::atomic_thread_fence(std::memory_order_acquire);
                return buffer;
            }
        }
        if (pool.size() >= static_cast<std::size_t>(poolDepth))
            return nullptr;
        pool.push_back(std::make_shared<std::vector<std::uint8_t>>());
        return pool.back();
    }

    // The OpenGL objects; the context must be current.
    void release()
    {
        QOpenGLContext *context = QOpenGLContext::currentContext();
        if (!context)
            return;
        QOpenGLExtraFunctions *gl = context->extraFunctions();
        for (Slot &slot : ring) {
            if (slot.fence)
                gl->glDeleteSync(slot.fence);
            if (slot.buffer)
                gl->glDeleteBuffers(1, &slot.buffer);
            slot = Slot();
        }
    }
};

WindowFrameReadback::WindowFrameReadback(QQuickWindow *window, QRect area, std::chrono::nanoseconds interval,
                                         int poolDepth)
    : window_(window)
    , ring_(std::make_shared<Ring>())
{
    ring_->window = window;
    ring_->area = area;
    ring_->interval = interval;
    // The newest frame stays for repeating, besides the frames the recording holds.
    ring_->poolDepth = std::max(poolDepth, 1) + 2;
    if (!window)
        return;
    const std::shared_ptr<Ring> ring = ring_;
    // Qt Quick's software scene graph paints the window into an image in memory: the area is read out
    // of it once the items over the area are painted.
    if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        const qreal pixelRatio = window->effectiveDevicePixelRatio();
        tap_ = new SoftwareFrameTap(
            window, QRectF(QPointF(area.topLeft()) / pixelRatio, QSizeF(area.size()) / pixelRatio),
            [ring](const QImage &image) { ring->readFromImage(image); });
        window->update();
        return;
    }
    connections_.push_back(connect(
        window, &QQuickWindow::afterSynchronizing, window, [ring] { ring->afterSynchronizing(); },
        Qt::DirectConnection));
    connections_.push_back(connect(
        window, &QQuickWindow::afterRendering, window, [ring] { ring->afterRendering(); },
        Qt::DirectConnection));
    connections_.push_back(connect(
        window, &QQuickWindow::sceneGraphInvalidated, window, [ring] { ring->release(); },
        Qt::DirectConnection));
    // The size is known from the next synchronisation; the first frame comes at once.
    window->update();
}

WindowFrameReadback::~WindowFrameReadback()
{
    ring_->isStopped = true;
    delete tap_;
    for (const QMetaObject::Connection &connection : connections_)
        disconnect(connection);
    if (window_ && !connections_.empty()) {
        window_->scheduleRenderJob(QRunnable::create([ring = ring_] { ring->release(); }),
                                   QQuickWindow::NoStage);
    }
}

WindowFrameReadback::Frame WindowFrameReadback::latest() const
{
    std::lock_guard lock(ring_->mutex);
    return ring_->latest;
}

void WindowFrameReadback::wakeIfWaiting()
{
    const std::int64_t since = ring_->waitingSince;
    if (since == 0 || ring_->isWaitingFromWake || nanosecondsNow() - since < ring_->interval.count() * 3 / 4)
        return;
    if (ring_->isWakeRequested.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (window_)
                window_->update();
        },
        Qt::QueuedConnection);
}
