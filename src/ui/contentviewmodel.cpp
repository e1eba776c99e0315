#include "contentviewmodel.h"

#include "desktopservices.h"
#include "fullscreencontroller.h"
#include "playermodel.h"
#include "playernotifications.h"
#include "windowaspect.h"
#include "windowfitting.h"

#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString unknownRecordingError = QStringLiteral("Unknown recording error.");
const QString recordingSavedFallback = QStringLiteral("The MP4 recording was saved.");

template <typename T> bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

ContentViewModel::ContentViewModel(QObject *parent)
    : ContentViewModel(std::make_unique<PlayerRecordingController>(), parent)
{
}

ContentViewModel::ContentViewModel(std::unique_ptr<PlayerRecordingController> recorder, QObject *parent)
    : QObject(parent)
    , recorder_(std::move(recorder))
    , scheduler_(&TaskScheduler::mainThread())
    , desktop_(&DesktopServices::system())
    , controlsHideTask_(std::make_unique<DelayedTask>(*scheduler_))
    , cursorHideTask_(std::make_unique<DelayedTask>(*scheduler_))
{
    // First, so that its handlers run before the layout hears of the same change (a recording
    // hides the floating bar at once, not with the fade of its last showing).
    fullScreen_ = std::make_unique<FullScreenController>(*this);
    followWindowFrameTimer_.setSingleShot(true);
    followWindowFrameTimer_.setInterval(windowFrameSettleInterval);
    connect(&followWindowFrameTimer_, &QTimer::timeout, this, &ContentViewModel::followWindowFrame);
    connect(recorder_.get(), &PlayerRecordingController::stateChanged, this,
            &ContentViewModel::layoutChanged);
    connect(recorder_.get(), &PlayerRecordingController::errorMessageChanged, this,
            &ContentViewModel::recordingErrorChanged);
    connect(recorder_.get(), &PlayerRecordingController::requiresScreenRecordingPermissionChanged, this,
            &ContentViewModel::recordingErrorChanged);
    connect(recorder_.get(), &PlayerRecordingController::lastSavedURLChanged, this,
            &ContentViewModel::recordingSavedChanged);
    // A click on the picture (native view or web view) reaches the window through the notifications.
    connect(&PlayerNotifications::shared(), &PlayerNotifications::playerSurfaceClicked, this,
            &ContentViewModel::playerSurfaceClicked);
    connect(this, &ContentViewModel::portraitModeChanged, this,
            [this] { applyWindowAspect(model_ ? model_->videoAspectRatio() : 0, portraitMode_); });
    lastUserResize_.invalidate();
}

ContentViewModel::~ContentViewModel() = default;

void ContentViewModel::setServices(TaskScheduler *scheduler, DesktopServices *desktop)
{
    scheduler_ = scheduler;
    desktop_ = desktop;
    controlsHideTask_ = std::make_unique<DelayedTask>(*scheduler_);
    cursorHideTask_ = std::make_unique<DelayedTask>(*scheduler_);
    if (model_)
        createNetworkPanel();
    sidebarFocusCalls_.clear();
}

void ContentViewModel::setModel(PlayerModel *model)
{
    if (model == model_)
        return;
    for (const auto &connection : modelConnections_)
        disconnect(connection);
    modelConnections_.clear();
    model_ = model;
    createNetworkPanel();
    if (model) {
        modelConnections_.append(connect(model, &PlayerModel::videoAspectRatioChanged, this, [this] {
            applyWindowAspect(model_->videoAspectRatio(), portraitMode_);
        }));
    }
    emit modelChanged();
}

void ContentViewModel::setWindow(QQuickWindow *window)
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
            connect(window, &QWindow::widthChanged, this, &ContentViewModel::windowSizeChanged),
            connect(window, &QWindow::heightChanged, this, &ContentViewModel::windowSizeChanged),
            // Qt writes the size hints anew when the limits change; the aspect goes back in after it.
            // Full screen and maximized fill the screen whatever the proportion (a window manager may
            // hold a constrained window back otherwise); back to normal, the constraint follows the
            // restored frame.
            connect(window, &QWindow::windowStateChanged, this,
                    [this](Qt::WindowState state) {
                        const bool fillsScreen =
                            state == Qt::WindowFullScreen || state == Qt::WindowMaximized;
                        if (fillsScreen) {
                            setWindowResizeHints(window_, {});
                        } else {
                            // Qt reports the state at the request; the window keeps the size it
                            // filled until the window manager restores the frame, which a loaded
                            // machine may be slow to do.
                            if (fillsScreen_) {
                                leftFillingWindowSize_ = window_->size();
                                leftFillingWindowAge_.start();
                                QTimer::singleShot(frameRestoreTimeout + windowFrameSettleInterval, this,
                                                   &ContentViewModel::scheduleFollowWindowFrame);
                            }
                            scheduleFollowWindowFrame();
                        }
                        fillsScreen_ = fillsScreen;
                    }),
            connect(window, &QWindow::minimumWidthChanged, this,
                    &ContentViewModel::scheduleFollowWindowFrame),
            connect(window, &QWindow::minimumHeightChanged, this,
                    &ContentViewModel::scheduleFollowWindowFrame),
            // A smaller screen (or one whose panels grew) may no longer hold the window.
            connect(window, &QWindow::screenChanged, this,
                    [this](QScreen *screen) {
                        followScreen(screen);
                        refitWindow();
                    }),
        };
    }
    followScreen(window ? window->screen() : nullptr);
    emit windowChanged();
}

void ContentViewModel::followScreen(QScreen *screen)
{
    disconnect(screenConnection_);
    if (screen)
        screenConnection_ =
            connect(screen, &QScreen::availableGeometryChanged, this, &ContentViewModel::refitWindow);
}

void ContentViewModel::setContentView(QQuickItem *item)
{
    if (assign(contentView_, QPointer<QQuickItem>(item)))
        emit contentViewChanged();
}

// --- State fields ---

void ContentViewModel::setLibrary(PlayerLibrary *library)
{
    if (library == library_)
        return;
    if (library_)
        disconnect(this, &ContentViewModel::showSidebarChanged, library_, nullptr);
    library_ = library;
    if (networkPanel_)
        networkPanel_->channels()->setFavourites(library ? library->favourites() : nullptr);
    if (library) {
        setShowSidebar(library->settings()->isSidebarShown());
        connect(this, &ContentViewModel::showSidebarChanged, library,
                [this, library] { library->settings()->setSidebarShown(showSidebar_); });
    }
    emit libraryChanged();
}

void ContentViewModel::setShowSidebar(bool show)
{
    setShowSidebarAnimated(show, 0);
}

void ContentViewModel::setShowSidebarAnimated(bool show, double seconds)
{
    if (show == showSidebar_)
        return;
    showSidebar_ = show;
    sidebarAnimationSeconds_ = seconds;
    emit showSidebarChanged();
    emit layoutChanged();
    sidebarToggled();
}

void ContentViewModel::sidebarToggled()
{
    if (showSidebar_) {
        // Not a slot: every opening checks on its own when it wakes whether the sidebar is still open.
        auto call = std::make_shared<TaskScheduler::Call *>(nullptr);
        auto scheduled = scheduler_->schedule(sidebarFocusDelay, [this, call] {
            if (showSidebar_)
                setIsStreamAddressFocused(true);
            std::erase_if(sidebarFocusCalls_, [&](const auto &pending) { return pending.get() == *call; });
        });
        *call = scheduled.get();
        sidebarFocusCalls_.push_back(std::move(scheduled));
    } else {
        setIsStreamAddressFocused(false);
    }
    setShowMovieName(false);
}

void ContentViewModel::setIsFullScreen(bool fullScreen)
{
    if (assign(isFullScreen_, fullScreen)) {
        emit isFullScreenChanged();
        emit layoutChanged();
        if (!isFullScreen_ && fitAfterFullScreen_)
            scheduleFollowWindowFrame();
    }
}

void ContentViewModel::setFullScreenControlsVisible(bool visible)
{
    if (assign(fullScreenControlsVisible_, visible)) {
        emit fullScreenControlsVisibleChanged();
        emit layoutChanged();
    }
}

bool ContentViewModel::showMovieName() const
{
    return networkPanel_ && networkPanel_->showMovieName();
}

void ContentViewModel::setShowMovieName(bool show)
{
    if (networkPanel_)
        networkPanel_->setShowMovieName(show);
}

void ContentViewModel::setPortraitMode(PortraitDisplayMode mode)
{
    if (assign(portraitMode_, mode))
        emit portraitModeChanged();
}

bool ContentViewModel::isStreamAddressFocused() const
{
    return networkPanel_ && networkPanel_->isStreamAddressFocused();
}

void ContentViewModel::setIsStreamAddressFocused(bool focused)
{
    if (networkPanel_)
        networkPanel_->setStreamAddressFocused(focused);
}

void ContentViewModel::createNetworkPanel()
{
    networkPanel_ = model_ ? std::make_unique<NetworkPanelModel>(*model_, *scheduler_) : nullptr;
    if (networkPanel_ && library_)
        networkPanel_->channels()->setFavourites(library_->favourites());
    emit networkPanelChanged();
}

bool ContentViewModel::showsFloatingControlBar() const
{
    return isFullScreen_ && fullScreenControlsVisible_ && recorder_->state() == PlayerRecordingState::idle;
}

// --- Alerts ---

bool ContentViewModel::isRecordingErrorPresented() const
{
    return !recorder_->errorMessage().isNull();
}

QString ContentViewModel::recordingErrorText() const
{
    const QString message = recorder_->errorMessage();
    return message.isNull() ? unknownRecordingError : message;
}

bool ContentViewModel::offersScreenRecordingSettings() const
{
    return recorder_->requiresScreenRecordingPermission();
}

bool ContentViewModel::isRecordingSavedPresented() const
{
    return !recorder_->lastSavedURL().isEmpty();
}

QString ContentViewModel::recordingSavedText() const
{
    const QUrl url = recorder_->lastSavedURL();
    return url.isEmpty() ? recordingSavedFallback : url.toLocalFile();
}

void ContentViewModel::dismissRecordingError()
{
    recorder_->clearErrorMessage();
}

void ContentViewModel::openScreenRecordingSettings()
{
    desktop_->openScreenRecordingSettings();
    recorder_->clearErrorMessage();
}

void ContentViewModel::dismissRecordingSaved()
{
    recorder_->clearLastSavedURL();
}

void ContentViewModel::showSavedRecording()
{
    const QUrl url = recorder_->lastSavedURL();
    if (!url.isEmpty())
        desktop_->revealFile(url);
    recorder_->clearLastSavedURL();
}

// --- Handlers ---

bool ContentViewModel::dropURLs(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return false;
    const QUrl &first = urls.front();
    if (model_ && first.isValid() && first.isLocalFile() && !first.fileName().isEmpty())
        model_->play(first, first.fileName(), false);
    return true;
}

void ContentViewModel::openURL(const QUrl &url)
{
    if (!model_ || !url.isValid())
        return;
    if (url.isLocalFile())
        model_->play(url, url.fileName(), false);
    else
        model_->startOpenRemote(url.toString(), QString());
}

void ContentViewModel::playerSurfaceClicked()
{
    if (showSidebar_)
        setShowSidebarAnimated(false, sidebarHideOnClickSeconds);
}

// --- Window aspect ---

void ContentViewModel::applyWindowAspect(double videoAspectRatio, PortraitDisplayMode mode)
{
    // Never inside the update that reported the change.
    QMetaObject::invokeMethod(
        this, [this, videoAspectRatio, mode] { applyWindowAspectNow(videoAspectRatio, mode); },
        Qt::QueuedConnection);
}

void ContentViewModel::applyWindowAspectNow(double videoAspectRatio, PortraitDisplayMode mode)
{
    if (!window_)
        return;
    if (isFullScreen_) {
        // The window takes this once it is back from full screen.
        fitAfterFullScreen_ = std::pair(videoAspectRatio, mode);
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

void ContentViewModel::refitWindow()
{
    applyWindowAspect(model_ ? model_->videoAspectRatio() : 0, portraitMode_);
}

double ContentViewModel::chromeHeight() const
{
    // Read from the content's place, not from the window's size, which already gives the size last
    // asked for while the content still has the one before.
    return contentView_ ? std::max(0.0, contentView_->mapToScene(QPointF(0, 0)).y()) : 0;
}

WindowFitting::Input ContentViewModel::fittingInput(double videoAspectRatio, PortraitDisplayMode mode) const
{
    WindowFitting::Input input;
    if (const QScreen *screen = window_->screen())
        input.availableArea = screen->availableGeometry();
    input.frameMargins = window_->frameMargins();
    input.menuBarHeight = chromeHeight();
    input.videoAspectRatio = videoAspectRatio;
    input.mode = mode;
    input.sidebarShown = showsSidebarColumn();
    input.contentSize = contentView_ ? contentView_->size() : QSizeF();
    input.framePosition = window_->frameGeometry().topLeft();
    return input;
}

void ContentViewModel::setWindowGeometry(QRect geometry)
{
    // Qt writes the window's size hints without our aspect before it asks for the new size, so the
    // window manager gives exactly this size.
    pendingWindowSize_ = geometry.size();
    pendingWindowSizeAge_.start();
    // The constraint waits for this size even if the window manager never reports it.
    QTimer::singleShot(pendingResizeTimeout + windowFrameSettleInterval, this,
                       &ContentViewModel::scheduleFollowWindowFrame);
    isResizingWindow_ = true;
    window_->setGeometry(geometry);
    isResizingWindow_ = false;
}

void ContentViewModel::windowSizeChanged()
{
    if (!isResizingWindow_)
        lastUserResize_.start();
    scheduleFollowWindowFrame();
}

void ContentViewModel::scheduleFollowWindowFrame()
{
    // Width and height arrive one after the other, reports of earlier requests still arrive after a
    // new one, and the window manager may answer a resize with sizes of its own: the constraint waits
    // until the reports have settled.
    followWindowFrameTimer_.start();
}

void ContentViewModel::followWindowFrame()
{
    if (!window_)
        return;
    // A window manager fits the window to a new constraint at once: while our own resize is on its
    // way, reports of earlier sizes still arrive, and a constraint of their proportion would bend the
    // new size. So the constraint goes back only once the size asked for has landed.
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
    // What changed while the window filled the screen fits it now that it has its own frame back.
    if (fitAfterFullScreen_ && !isFullScreen_) {
        const auto [videoAspectRatio, mode] = *fitAfterFullScreen_;
        fitAfterFullScreen_.reset();
        applyWindowAspectNow(videoAspectRatio, mode);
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

void ContentViewModel::reapplyAspectConstraint()
{
    if (!window_ || !aspectConstraint_.isValid() || aspectConstraint_.isEmpty())
        return;
    // User resizing keeps the proportion within the screen's available area.
    const WindowFitting::Input input = fittingInput(model_ ? model_->videoAspectRatio() : 0, portraitMode_);
    setWindowResizeHints(window_, WindowFitting::resizeHints(input, aspectConstraint_, true));
}

bool ContentViewModel::isWindowInLiveResize() const
{
    // The window manager resizes the window while the user holds a button on its frame; the client
    // sees only size changes it did not ask for while a button is down.
    return lastUserResize_.isValid() && lastUserResize_.elapsed() < liveResizeWindowMilliseconds &&
           isPointerButtonHeld();
}
