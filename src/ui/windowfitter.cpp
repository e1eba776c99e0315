#include "windowfitter.h"

#include "windowaspect.h"

#include <QScreen>

#include <algorithm>

WindowFitter::WindowFitter(QObject *parent)
    : QObject(parent)
{
    followWindowFrameTimer_.setSingleShot(true);
    followWindowFrameTimer_.setInterval(windowFrameSettleInterval);
    connect(&followWindowFrameTimer_, &QTimer::timeout, this, &WindowFitter::followWindowFrame);
    lastUserResize_.invalidate();
}

WindowFitter::~WindowFitter() = default;

void WindowFitter::setWindow(QQuickWindow *window)
{
    if (window == window_)
        return;
    for (const auto &connection : windowConnections_)
        disconnect(connection);
    windowConnections_.clear();
    window_ = window;
    aspectConstraint_ = QSize();
    leftFillingWindowSize_.reset();
    fillsScreen_ = window && (window->windowStates() & (Qt::WindowFullScreen | Qt::WindowMaximized));
    if (window) {
        windowConnections_ = {
            connect(window, &QWindow::widthChanged, this, &WindowFitter::windowSizeChanged),
            connect(window, &QWindow::heightChanged, this, &WindowFitter::windowSizeChanged),
            connect(window, &QWindow::windowStateChanged, this, &WindowFitter::windowStateChanged),
            // Qt writes the size hints anew when the limits change; the aspect goes back in after it.
            connect(window, &QWindow::minimumWidthChanged, this, &WindowFitter::scheduleFollowWindowFrame),
            connect(window, &QWindow::minimumHeightChanged, this, &WindowFitter::scheduleFollowWindowFrame),
            // A smaller screen (or one whose panels grew) may no longer hold the window.
            connect(window, &QWindow::screenChanged, this,
                    [this](QScreen *screen) {
                        followScreen(screen);
                        refit();
                    }),
        };
    }
    followScreen(window ? window->screen() : nullptr);
}

void WindowFitter::setContentView(QQuickItem *item)
{
    contentView_ = item;
}

void WindowFitter::setSidebarShown(bool shown)
{
    sidebarShown_ = shown;
}

void WindowFitter::setFullScreen(bool fullScreen)
{
    if (fullScreen == isFullScreen_)
        return;
    isFullScreen_ = fullScreen;
    if (!isFullScreen_ && fitsWhenRestored_)
        scheduleFollowWindowFrame();
}

void WindowFitter::followScreen(QScreen *screen)
{
    disconnect(screenConnection_);
    if (screen)
        screenConnection_ = connect(screen, &QScreen::availableGeometryChanged, this, &WindowFitter::refit);
}

// Full screen and maximized fill the screen whatever the proportion (a window manager may hold a
// constrained window back otherwise); back to normal, the constraint follows the restored frame.
void WindowFitter::windowStateChanged(Qt::WindowState state)
{
    const bool fillsScreen = state == Qt::WindowFullScreen || state == Qt::WindowMaximized;
    if (fillsScreen) {
        setWindowResizeHints(window_, {});
    } else {
        // Qt reports the state at the request; the window keeps the size it filled until the window
        // manager restores the frame, which a loaded machine may be slow to do.
        if (fillsScreen_) {
            leftFillingWindowSize_ = window_->size();
            leftFillingWindowAge_.start();
            QTimer::singleShot(frameRestoreTimeout + windowFrameSettleInterval, this,
                               &WindowFitter::scheduleFollowWindowFrame);
        }
        scheduleFollowWindowFrame();
    }
    fillsScreen_ = fillsScreen;
}

// --- Fitting ---

void WindowFitter::fitToPicture(double videoAspectRatio, PortraitDisplayMode mode)
{
    QMetaObject::invokeMethod(
        this, [this, videoAspectRatio, mode] { fitNow(videoAspectRatio, mode); }, Qt::QueuedConnection);
}

void WindowFitter::refit()
{
    fitToPicture(picture_.first, picture_.second);
}

void WindowFitter::fitNow(double videoAspectRatio, PortraitDisplayMode mode)
{
    picture_ = {videoAspectRatio, mode};
    if (!window_)
        return;
    // A window that fills the screen (full screen, maximized) stays so; it takes the fit once it
    // has its own frame back.
    if (isFullScreen_ || fillsScreen_) {
        fitsWhenRestored_ = true;
        return;
    }
    if (isWindowInLiveResize())
        return;
    const WindowFitting::Geometry fitted = WindowFitting::fit(fittingInput(videoAspectRatio, mode));
    if (!fitted.changes)
        return;
    // The constraint comes back with the new size's proportion once the size has landed.
    aspectConstraint_ = fitted.hints.aspect.isEmpty() ? QSize() : QSize(1, 1);
    if (aspectConstraint_.isEmpty())
        setWindowResizeHints(window_, fitted.hints);
    if (fitted.windowGeometry != window_->geometry() || !aspectConstraint_.isEmpty()) {
        setWindowGeometry(fitted.windowGeometry);
        scheduleFollowWindowFrame();
    }
}

double WindowFitter::chromeHeight() const
{
    // Read from the content's place, not from the window's size, which already gives the size last
    // asked for while the content still has the one before.
    return contentView_ ? std::max(0.0, contentView_->mapToScene(QPointF(0, 0)).y()) : 0;
}

WindowFitting::Input WindowFitter::fittingInput(double videoAspectRatio, PortraitDisplayMode mode) const
{
    WindowFitting::Input input;
    if (const QScreen *screen = window_->screen())
        input.availableArea = screen->availableGeometry();
    input.frameMargins = window_->frameMargins();
    input.menuBarHeight = chromeHeight();
    input.videoAspectRatio = videoAspectRatio;
    input.mode = mode;
    input.sidebarShown = sidebarShown_;
    input.contentSize = contentView_ ? contentView_->size() : QSizeF();
    input.framePosition = window_->frameGeometry().topLeft();
    return input;
}

void WindowFitter::setWindowGeometry(QRect geometry)
{
    // Qt writes the window's size hints without our aspect before it asks for the new size, so the
    // window manager gives exactly this size.
    pendingWindowSize_ = geometry.size();
    pendingWindowSizeAge_.start();
    // The constraint waits for this size even if the window manager never reports it.
    QTimer::singleShot(pendingResizeTimeout + windowFrameSettleInterval, this,
                       &WindowFitter::scheduleFollowWindowFrame);
    isResizingWindow_ = true;
    window_->setGeometry(geometry);
    isResizingWindow_ = false;
}

// --- Following the window manager ---

void WindowFitter::windowSizeChanged()
{
    if (!isResizingWindow_)
        lastUserResize_.start();
    scheduleFollowWindowFrame();
}

void WindowFitter::scheduleFollowWindowFrame()
{
    // Width and height arrive one after the other, reports of earlier requests still arrive after a
    // new one, and the window manager may answer a resize with sizes of its own: the constraint waits
    // until the reports have settled.
    followWindowFrameTimer_.start();
}

void WindowFitter::followWindowFrame()
{
    if (!window_)
        return;
    // While our own resize is on its way, reports of earlier sizes still arrive, and a constraint of
    // their proportion would bend the new size.
    if (pendingWindowSize_) {
        if (window_->size() != *pendingWindowSize_ &&
            pendingWindowSizeAge_.elapsed() < pendingResizeTimeout.count())
            return;
        pendingWindowSize_.reset();
    }
    if (window_->windowStates() & (Qt::WindowFullScreen | Qt::WindowMaximized))
        return;
    // Back from full screen or maximized: a constraint of the filled screen's proportion would bend
    // the restored frame.
    if (leftFillingWindowSize_) {
        if (window_->size() == *leftFillingWindowSize_ &&
            leftFillingWindowAge_.elapsed() < frameRestoreTimeout.count())
            return;
        leftFillingWindowSize_.reset();
    }
    // What was asked for while the window filled the screen fits it now that it has its frame back
    // (and, from full screen, its layout).
    if (fitsWhenRestored_ && !isFullScreen_) {
        fitsWhenRestored_ = false;
        fitNow(picture_.first, picture_.second);
        return;
    }
    if (aspectConstraint_.isEmpty())
        return;
    // The user dragging the frame keeps the proportion; any other resize (ours, the sidebar's minimum
    // width, the window manager's) gives the constraint the new frame's proportion.
    if (!isPointerButtonHeld())
        aspectConstraint_ = window_->size();
    reapplyAspectConstraint();
}

void WindowFitter::reapplyAspectConstraint()
{
    if (!window_ || !aspectConstraint_.isValid() || aspectConstraint_.isEmpty())
        return;
    // User resizing keeps the proportion within the screen's available area.
    const WindowFitting::Input input = fittingInput(picture_.first, picture_.second);
    setWindowResizeHints(window_, WindowFitting::resizeHints(input, aspectConstraint_, true));
}

bool WindowFitter::isWindowInLiveResize() const
{
    // The window manager resizes the window while the user holds a button on its frame; the client
    // sees only size changes it did not ask for while a button is down.
    return lastUserResize_.isValid() && lastUserResize_.elapsed() < liveResizeWindowMilliseconds &&
           isPointerButtonHeld();
}
