#include "renderedframecaptureservice.h"

#include "capturegeometry.h"
#include "windowframereadback.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// The window property that holds a window's id of the service's.
constexpr char windowIDProperty[] = "tavrinCaptureWindowID";

std::uint32_t idOf(const QWindow &window)
{
    return window.property(windowIDProperty).toUInt();
}

QQuickWindow *windowWithID(std::uint32_t id)
{
    if (id == 0)
        return nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (idOf(*window) == id)
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

// The frames of one window's readback. The window may go at any time on the main thread; the frame
// thread only reads the flag that says so.
class ReadbackSource final : public CaptureFrameSource {
public:
    ReadbackSource(QQuickWindow *window, QRect area, const CaptureStreamConfiguration &configuration)
        : readback_(window, area, configuration.minimumFrameInterval, configuration.queueDepth)
    {
        QObject::connect(window, &QObject::destroyed, &readback_, [this] { isWindowGone_ = true; });
    }

    Outcome nextFrame(CaptureSample &sample) override
    {
        if (isWindowGone_)
            return Outcome::sourceGone;
        readback_.wakeIfWaiting();
        const WindowFrameReadback::Frame frame = readback_.latest();
        if (!frame.pixels)
            return Outcome::none;
        sample.data = frame.pixels;
        sample.width = frame.size.width();
        sample.height = frame.size.height();
        sample.bytesPerLine = frame.size.width() * 4;
        sample.isBottomUp = frame.isBottomUp;
        return Outcome::frame;
    }

private:
    WindowFrameReadback readback_;
    std::atomic<bool> isWindowGone_{false};
};

} // namespace

RenderedFrameCaptureService::RenderedFrameCaptureService() = default;
RenderedFrameCaptureService::~RenderedFrameCaptureService() = default;

CaptureAccess RenderedFrameCaptureService::preflightAccess()
{
    if (!qGuiApp)
        return {false, u"The program has no windows."_s};
    // graphicsApi() names the hardware interfaces only; Qt Quick's software scene graph is a backend of
    // its own, read from the window's image.
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL &&
        QQuickWindow::sceneGraphBackend() != "software"_L1)
        return {false, u"The player's window is drawn in a way the recording cannot read back."_s};
    return {true, {}};
}

CaptureAccess RenderedFrameCaptureService::requestAccess()
{
    // Reading the program's own pictures needs nobody's leave.
    return preflightAccess();
}

void RenderedFrameCaptureService::shareableContent(
    std::function<void(std::variant<ShareableContent, QString>)> completion)
{
    ShareableContent content;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (qobject_cast<QQuickWindow *>(window) && window->isVisible())
            content.windows.append({windowID(*window), QRectF(window->geometry())});
    }
    for (QScreen *screen : QGuiApplication::screens())
        content.displays.append({screen->name(), QRectF(screen->geometry())});
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [completion = std::move(completion), content] { completion(content); },
        Qt::QueuedConnection);
}

std::uint32_t RenderedFrameCaptureService::windowID(QWindow &window)
{
    // Wayland gives windows no ids of their own: the service numbers them as it meets them.
    static std::uint32_t lastID = 0;
    if (const std::uint32_t id = idOf(window))
        return id;
    window.setProperty(windowIDProperty, ++lastID);
    return lastID;
}

std::unique_ptr<CaptureStream>
RenderedFrameCaptureService::createStream(const CaptureFilter &filter,
                                          const CaptureStreamConfiguration &configuration,
                                          CaptureStreamDelegate *delegate)
{
    auto makeSource = [filter,
                       configuration]() -> std::variant<std::unique_ptr<CaptureFrameSource>, QString> {
        QQuickWindow *window =
            filter.windows.isEmpty() ? nullptr : windowWithID(filter.windows.first().windowID);
        if (!window)
            return u"The player's window could not be found."_s;
        const QRect area = captureAreaInWindow(configuration.sourceRect, filter.display.frame,
                                               filter.windows.first().frame, configuration.scale);
        return std::make_unique<ReadbackSource>(window, area, configuration);
    };
    return makeStream(std::move(makeSource), configuration, delegate);
}
