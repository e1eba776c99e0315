#include "fullscreencontroller.h"

#include "contentviewmodel.h"
#include "playermodel.h"
#include "playernotifications.h"
#include "playerrecordingcontroller.h"
#include "playersurfaceregistry.h"
#include "windowingservices.h"

#include <QEvent>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

FullScreenController::FullScreenController(ContentViewModel &view)
    : view_(view)
    , windowing_(&WindowingServices::system())
{
    connect(&view_, &ContentViewModel::windowChanged, this, &FullScreenController::followWindow);
    connect(&view_, &ContentViewModel::modelChanged, this, &FullScreenController::followModel);
    connect(&view_, &ContentViewModel::recorderChanged, this, &FullScreenController::followRecorder);
    connect(&view_, &ContentViewModel::notificationsChanged, this,
            &FullScreenController::followNotifications);
    followWindow();
    followModel();
    followRecorder();
    followNotifications();
}

FullScreenController::~FullScreenController()
{
    if (window_)
        window_->removeEventFilter(this);
}

void FullScreenController::setWindowingServices(WindowingServices *services)
{
    windowing_ = services;
}

// --- Following the window ---

void FullScreenController::followWindow()
{
    if (window_) {
        window_->removeEventFilter(this);
        disconnect(windowConnection_);
    }
    window_ = view_.window();
    isFullScreenConfirmed_ = false;
    if (!window_)
        return;
    windowConnection_ = connect(window_, &QWindow::windowStateChanged, this,
                                [this] { windowStateChanged(window_->windowStates()); });
    // The platform's reports of the window's state arrive as spontaneous WindowStateChange events.
    window_->installEventFilter(this);
    windowStateChanged(window_->windowStates());
}

// Every change of the window's state, requested here or reported by the window manager.
void FullScreenController::windowStateChanged(Qt::WindowStates states)
{
    if (states.testFlag(Qt::WindowFullScreen)) {
        if (!view_.isFullScreen())
            windowWillEnterFullScreen();
    } else if (view_.isFullScreen() && !isFullScreenConfirmed_) {
        // Nothing will confirm the way back from a full screen that never happened.
        windowDidExitFullScreen();
    }
}

bool FullScreenController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::WindowStateChange:
        // The platform's reports are spontaneous; Qt's own record of a request is not an event.
        if (event->spontaneous())
            windowPlatformStateChanged();
        return false;
    case QEvent::KeyPress: {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !view_.isFullScreen() ||
            !isKeyboardInContent())
            return false;
        leaveFullScreen();
        return true;
    }
    default:
        return false;
    }
}

// The window manager reported the window's state.
void FullScreenController::windowPlatformStateChanged()
{
    if (window_->windowStates().testFlag(Qt::WindowFullScreen)) {
        isFullScreenConfirmed_ = true;
        if (!view_.isFullScreen())
            windowWillEnterFullScreen();
    } else {
        isFullScreenConfirmed_ = false;
        if (view_.isFullScreen())
            windowDidExitFullScreen();
    }
}

// The keyboard is with the window content or an item around it, not with a popup: menus live in
// the window's overlay, beside the content.
bool FullScreenController::isKeyboardInContent() const
{
    const auto *quickWindow = qobject_cast<const QQuickWindow *>(window_.data());
    const QQuickItem *focus = quickWindow ? quickWindow->activeFocusItem() : nullptr;
    const QQuickItem *content = view_.contentView();
    if (!focus || !content)
        return true;
    return focus == content || focus->isAncestorOf(content) || content->isAncestorOf(focus);
}

void FullScreenController::followModel()
{
    disconnect(modelConnection_);
    if (PlayerModel *model = view_.model())
        modelConnection_ =
            connect(model, &PlayerModel::isPlayingChanged, this, &FullScreenController::isPlayingChanged);
}

void FullScreenController::followRecorder()
{
    disconnect(recorderConnection_);
    if (PlayerRecordingController *recorder = view_.recorder())
        recorderConnection_ = connect(recorder, &PlayerRecordingController::stateChanged, this,
                                      &FullScreenController::recorderStateChanged);
}

void FullScreenController::followNotifications()
{
    disconnect(notificationsConnection_);
    if (PlayerNotifications *notifications = view_.notifications())
        notificationsConnection_ = connect(notifications, &PlayerNotifications::playerMouseMoved, this,
                                           &FullScreenController::playerMouseMoved);
}

// --- What the user asks for ---

void FullScreenController::toggleFullScreen()
{
    if (!window_)
        return;
    if (window_->windowStates().testFlag(Qt::WindowFullScreen))
        window_->showNormal();
    else
        window_->showFullScreen();
}

void FullScreenController::leaveFullScreen()
{
    if (window_ && window_->windowStates().testFlag(Qt::WindowFullScreen))
        window_->showNormal();
}

// --- Transitions and handlers ---

// The bar goes before the layout changes, so that it never fades over the other layout.
void FullScreenController::windowWillEnterFullScreen()
{
    setControlsVisible(false, 0, false);
    view_.setIsFullScreen(true);
    if (view_.isRecorderBusy())
        setApplicationTitleBarHiddenForRecording(true);
}

void FullScreenController::windowDidExitFullScreen()
{
    setControlsVisible(false, 0, false);
    view_.controlsHideTask().cancel();
    view_.setIsFullScreen(false);
    showTitleBarControls();
}

void FullScreenController::playerMouseMoved(QWindow *window)
{
    const bool isKeyWindow = window && window == windowing_->keyWindow();
    if (isKeyWindow)
        scheduleCursorHideIfNeeded(window);
    if (isKeyWindow && view_.isFullScreen() && !view_.isRecorderBusy())
        showFullScreenControls();
}

void FullScreenController::showFullScreenControls()
{
    view_.controlsHideTask().cancel();
    setControlsVisible(true, controlsShowSeconds, false);
    armControlsHide(controlsHideDelay);
}

void FullScreenController::holdControls(QObject *holder, bool held)
{
    if (!holder)
        return;
    const bool wasHeld = isControlsHeld();
    std::erase_if(controlsHolders_,
                  [holder](const QPointer<QObject> &each) { return !each || each == holder; });
    if (held)
        controlsHolders_.emplace_back(holder);
    // The end of the last hold starts the countdown afresh, as the last movement would.
    if (wasHeld && !isControlsHeld() && view_.isFullScreen() && view_.fullScreenControlsVisible())
        armControlsHide(controlsHideDelay);
}

bool FullScreenController::isControlsHeld() const
{
    const bool anyHolder = std::any_of(controlsHolders_.cbegin(), controlsHolders_.cend(),
                                       [](const QPointer<QObject> &holder) { return !holder.isNull(); });
    return anyHolder || windowing_->isModalWindowOpen();
}

// The bar hides `delay` from now unless held then; a held bar waits for the hold to end and then
// counts the whole delay again.
void FullScreenController::armControlsHide(std::chrono::milliseconds delay)
{
    view_.controlsHideTask().schedule(delay, [this] {
        if (isControlsHeld())
            waitForControlsRelease();
        else
            setControlsVisible(false, controlsHideSeconds, true);
    });
}

void FullScreenController::waitForControlsRelease()
{
    view_.controlsHideTask().schedule(controlsHoldCheckInterval, [this] {
        if (isControlsHeld())
            waitForControlsRelease();
        else
            armControlsHide(controlsHideDelay);
    });
}

void FullScreenController::scheduleCursorHideIfNeeded(QWindow *window)
{
    DelayedTask &task = view_.cursorHideTask();
    task.cancel();
    const auto isPlaying = [this] {
        return view_.model() && view_.model()->isPlaying();
    };
    if (!isPlaying() || !isMouseOverPlayer(window))
        return;
    task.schedule(pointerHideDelay, [this, isPlaying, target = QPointer<QWindow>(window)] {
        if (target && isPlaying() && windowing_->keyWindow() == target && isMouseOverPlayer(target))
            windowing_->hidePointerUntilMoved();
    });
}

bool FullScreenController::isMouseOverPlayer(QWindow *window) const
{
    const PlayerRecordingSurface *surface = PlayerSurfaceRegistry::shared().surface();
    if (!surface || !window)
        return false;
    const QQuickItem *view = surface->recordingView();
    if (!view || view->window() != window)
        return false;
    const QPointF point = view->mapFromGlobal(windowing_->pointerPosition());
    return QRectF(0, 0, view->width(), view->height()).contains(point);
}

// The controls belong to the main window, also while a dialog of ours (the save dialog of a
// recording) has the keyboard: a dialog keeps its own.
void FullScreenController::setApplicationTitleBarHiddenForRecording(bool hidden)
{
    if (!windowing_->keyWindow() || !window_ || (hidden && !view_.isFullScreen()))
        return;
    windowing_->setTitleBarControlsHidden(window_, hidden);
}

void FullScreenController::showTitleBarControls()
{
    setApplicationTitleBarHiddenForRecording(false);
}

void FullScreenController::isPlayingChanged()
{
    QWindow *key = windowing_->keyWindow();
    if (view_.model() && view_.model()->isPlaying() && key)
        scheduleCursorHideIfNeeded(key);
    else
        view_.cursorHideTask().cancel();
}

void FullScreenController::recorderStateChanged()
{
    if (view_.isRecorderBusy()) {
        view_.controlsHideTask().cancel();
        setControlsVisible(false, 0, false);
        setApplicationTitleBarHiddenForRecording(true);
    } else {
        showTitleBarControls();
    }
}

void FullScreenController::setControlsVisible(bool visible, double fadeSeconds, bool easesIn)
{
    // The fade is set first: the bar's opacity animation reads it when the visibility changes.
    if (visible != view_.fullScreenControlsVisible() &&
        (fadeSeconds != controlsFadeSeconds_ || easesIn != controlsFadeEasesIn_)) {
        controlsFadeSeconds_ = fadeSeconds;
        controlsFadeEasesIn_ = easesIn;
        emit controlsFadeChanged();
    }
    view_.setFullScreenControlsVisible(visible);
}
