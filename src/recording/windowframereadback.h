#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class QQuickWindow;

// Reads the finished pixels of one rectangle of a Qt Quick window back from the window's own
// rendering: after the scene of a frame is drawn, before the buffers are swapped, the rectangle of
// the back buffer goes into one of a ring of OpenGL pixel-buffer objects; a later frame collects it
// once its fence has passed, so the render thread never waits for the graphics processor. What the
// window shows there is what is read (the picture, drawn into the back buffer or through a texture,
// and everything the scene draws over it); other windows, menus (windows of their own) and the
// pointer never are. Works the same on X11 and on Wayland.
//
// At most one rectangle is read per `interval` (a window rendering faster gives the frames in
// between up); a window that renders nothing keeps its last frame. When a read is still waiting to
// be collected and the window renders no further frame (a paused video), the window is asked once
// for one more frame, which collects it.
//
// On a software rasteriser (llvmpipe), whose drawing is this machine's CPU's and done by the swap
// anyway, the rectangle is read at once instead, straight into a frame: one copy less. A window drawn by
// Qt Quick's software scene graph is an image in memory: the rectangle is copied out of it each time
// anything in it was painted again (see SoftwareFrameTap), after everything over it.
//
// Threads: made and destroyed on the main thread; latest() and wakeIfWaiting() from any thread; the
// reading runs on the window's render thread. Frames are 32-bit BGRA rows (the alpha byte
// undefined), from the top or, as isBottomUp says, from the bottom; a frame's buffer is shared and
// read-only, and goes back to the pool of the readback when its last copy is gone. Destroying the
// readback stops reading at once; its OpenGL objects go with the next frame of the window (or with
// its scene graph).
class WindowFrameReadback final : public QObject {
public:
    struct Frame {
        std::shared_ptr<const std::vector<std::uint8_t>> pixels;
        QSize size;
        bool isBottomUp = false; // rows from the bottom (OpenGL's order)
    };

    // `area` in the window's device pixels, origin at its top-left corner. Main thread.
    WindowFrameReadback(QQuickWindow *window, QRect area, std::chrono::nanoseconds interval, int poolDepth);
    ~WindowFrameReadback() override;

    // The newest frame read, or one without pixels before the first.
    Frame latest() const;
    // Asks for one more frame of the window when a read has waited longer than the interval and the
    // window rendered nothing since.
    void wakeIfWaiting();

    struct Ring; // the render thread's state

private:
    QPointer<QQuickWindow> window_;
    std::shared_ptr<Ring> ring_;
    std::vector<QMetaObject::Connection> connections_;
    // Qt Quick's software scene graph: the item where the area is read from the window's image; a
    // child of the window's items, so it may go with the window first.
    QPointer<QObject> tap_;
};
