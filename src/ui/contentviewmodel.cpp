/*
 * Passes changes of the sidebar, full screen, recorder and player model on to whatever acts on
 * them. Setters store the new value before they signal, so a handler reads the new state. What the
 * layout shows is not stored but worked out on reading, and layoutChanged tells bindings to read
 * it again. The same signal tells the window fitter whether the sidebar column is there. The
 * network panel exists per player model and gets its lists from the library, whichever of the two
 * is set first.
 */
#include "contentviewmodel.h"

#include "desktopservices.h"
#include "fullscreencontroller.h"
#include "playermodel.h"
#include "playernotifications.h"
#include "sourcerouter.h"

#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

const QString unknownRecordingError = QStringLiteral("Unknown recording error.");
const QString recordingSavedFallback = QStringLiteral("The MP4 recording was saved.");

// Stores a value and returns true only when it differed, so a setter that signals on true stays
// silent on a repeated value.
template <typename T> bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

// The two tasks take *scheduler_ in the initialiser list, which works because scheduler_ is
// declared before them in the class. The full-screen controller waits for the body, as its
// constructor already reads the window, model, recorder and notifications from this object.
ContentViewModel::ContentViewModel(QObject *parent)
    : QObject(parent)
    , scheduler_(&TaskScheduler::mainThread())
    , desktop_(&DesktopServices::system())
    , controlsHideTask_(std::make_unique<DelayedTask>(*scheduler_))
    , cursorHideTask_(std::make_unique<DelayedTask>(*scheduler_))
    , fitter_(std::make_unique<WindowFitter>())
{
    // First, so that its handlers run before the layout hears of the same change (a recording
    // hides the floating bar at once, not with the fade of its last showing).
    fullScreen_ = std::make_unique<FullScreenController>(*this);
    // Without a model the ratio passed on is 0.
    connect(this, &ContentViewModel::portraitModeChanged, this,
            [this] { applyWindowAspect(model_ ? model_->videoAspectRatio() : 0, portraitMode_); });
    connect(this, &ContentViewModel::layoutChanged, this,
            [this] { fitter_->setSidebarShown(showsSidebarColumn()); });
}

// Members go in reverse order of declaration, so pending sidebar focus calls are gone before the
// network panel they would reach.
ContentViewModel::~ContentViewModel() = default;

void ContentViewModel::setRecorder(PlayerRecordingController *recorder)
{
    if (recorder_ == recorder)
        return;
    // Removes every connection from the old recorder to this object. The full-screen controller is
    // a receiver of its own and swaps its connection on recorderChanged.
    if (recorder_)
        disconnect(recorder_, nullptr, this, nullptr);
    recorder_ = recorder;
    // Before the layout's connections, so that the full-screen controller's handlers run first (a
    // recording hides the floating bar at once, not with the fade of its last showing).
    emit recorderChanged();
    if (recorder_) {
        connect(recorder_, &PlayerRecordingController::stateChanged, this, &ContentViewModel::layoutChanged);
        connect(recorder_, &PlayerRecordingController::errorMessageChanged, this,
                &ContentViewModel::recordingErrorChanged);
        connect(recorder_, &PlayerRecordingController::requiresScreenRecordingPermissionChanged, this,
                &ContentViewModel::recordingErrorChanged);
        connect(recorder_, &PlayerRecordingController::lastSavedURLChanged, this,
                &ContentViewModel::recordingSavedChanged);
    }
    // Sent for a null recorder too, so the bars and both alerts stop showing the old recorder's
    // state.
    emit layoutChanged();
    emit recordingErrorChanged();
    emit recordingSavedChanged();
}

bool ContentViewModel::isRecorderBusy() const
{
    return recorder_ && recorder_->state() != PlayerRecordingState::idle;
}

void ContentViewModel::setNotifications(PlayerNotifications *notifications)
{
    if (notifications_ == notifications)
        return;
    // On the first call the handle is still empty, and disconnecting it does nothing.
    disconnect(clickConnection_);
    notifications_ = notifications;
    // A click on the picture (native view or web view) reaches the window through the notifications.
    if (notifications_)
        clickConnection_ = connect(notifications_, &PlayerNotifications::playerSurfaceClicked, this,
                                   &ContentViewModel::playerSurfaceClicked);
    emit notificationsChanged();
}

void ContentViewModel::setServices(TaskScheduler *scheduler, DesktopServices *desktop)
{
    scheduler_ = scheduler;
    desktop_ = desktop;
    // The tasks are bound to the scheduler they were built with, so they are built anew, as is the
    // network panel. Focus calls waiting on the old scheduler are dropped.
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
    // The panel holds on to one model, so a new model needs a new panel. It is in place before
    // modelChanged is sent.
    createNetworkPanel();
    if (model) {
        // Setting a model does not fit the window by itself; that waits for the next change of
        // ratio or display mode. Old connections are cut before model_ changes, so model_ here is
        // the sender.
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
    window_ = window;
    // First, so that the fitter hears of the window's changes of state before the full-screen
    // controller does.
    fitter_->setWindow(window);
    emit windowChanged();
}

void ContentViewModel::setContentView(QQuickItem *item)
{
    if (assign(contentView_, QPointer<QQuickItem>(item))) {
        fitter_->setContentView(item);
        emit contentViewChanged();
    }
}

// --- State fields ---

void ContentViewModel::setLibrary(PlayerLibrary *library)
{
    if (library == library_)
        return;
    // Works on the lambda below because the library is its context object. It must precede
    // setShowSidebar(), or the new library's value would be saved into the old one.
    if (library_)
        disconnect(this, &ContentViewModel::showSidebarChanged, library_, nullptr);
    library_ = library;
    if (networkPanel_) {
        networkPanel_->channels()->setFavourites(library ? library->favourites() : nullptr);
        networkPanel_->setSavedPlaylists(library ? library->savedPlaylists() : nullptr);
    }
    if (library) {
        // Restored before the connection is made, so the value just read is not written straight
        // back.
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
    // Set before the signal, which also announces this property; a binding would otherwise slide
    // with the previous length.
    sidebarAnimationSeconds_ = seconds;
    emit showSidebarChanged();
    emit layoutChanged();
    sidebarToggled();
}

// Opening asks for the address focus after a delay, closing takes it away at once, and both hide
// the name field. With the 180 ms delay, a sidebar opened at 0, closed at 100 and reopened at 150
// gets focus at 180 from the first call, and again at 330 from the second.
void ContentViewModel::sidebarToggled()
{
    // The call must find itself in the list when it wakes, but its address is known only once
    // schedule() has returned. The shared pointer is filled in afterwards for that.
    if (showSidebar_) {
        // Not a slot: every opening checks on its own when it wakes whether the sidebar is still open.
        auto call = std::make_shared<TaskScheduler::Call *>(nullptr);
        auto scheduled = scheduler_->schedule(sidebarFocusDelay, [this, call] {
            if (showSidebar_)
                setIsStreamAddressFocused(true);
            // Matches by address, so calls from other openings stay pending.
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
        // The fitter learns of full screen before layoutChanged makes it hear that the sidebar
        // column came or went.
        fitter_->setFullScreen(isFullScreen_);
        emit isFullScreenChanged();
        emit layoutChanged();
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

// Without a panel the request is lost, not kept for a later one.
void ContentViewModel::setIsStreamAddressFocused(bool focused)
{
    if (networkPanel_)
        networkPanel_->setStreamAddressFocused(focused);
}

void ContentViewModel::createNetworkPanel()
{
    networkPanel_ = model_ ? std::make_unique<NetworkPanelModel>(*model_, *scheduler_) : nullptr;
    // Covers a library set before the model; setLibrary() covers the opposite order.
    if (networkPanel_ && library_) {
        networkPanel_->channels()->setFavourites(library_->favourites());
        networkPanel_->setSavedPlaylists(library_->savedPlaylists());
    }
    emit networkPanelChanged();
}

bool ContentViewModel::showsFloatingControlBar() const
{
    // A busy recorder wins: the bar stays away in full screen even while
    // fullScreenControlsVisible_ is true.
    return isFullScreen_ && fullScreenControlsVisible_ && !isRecorderBusy();
}

// --- Alerts ---

bool ContentViewModel::isRecordingErrorPresented() const
{
    // Only a null message means no error; an empty one that is not null still presents the alert.
    return recorder_ && !recorder_->errorMessage().isNull();
}

QString ContentViewModel::recordingErrorText() const
{
    const QString message = recorder_ ? recorder_->errorMessage() : QString();
    return message.isNull() ? unknownRecordingError : message;
}

bool ContentViewModel::offersScreenRecordingSettings() const
{
    return recorder_ && recorder_->requiresScreenRecordingPermission();
}

bool ContentViewModel::isRecordingSavedPresented() const
{
    return recorder_ && !recorder_->lastSavedURL().isEmpty();
}

QString ContentViewModel::recordingSavedText() const
{
    const QUrl url = recorder_ ? recorder_->lastSavedURL() : QUrl();
    return url.isEmpty() ? recordingSavedFallback : url.toLocalFile();
}

void ContentViewModel::dismissRecordingError()
{
    if (recorder_)
        recorder_->clearErrorMessage();
}

void ContentViewModel::openScreenRecordingSettings()
{
    desktop_->openScreenRecordingSettings();
    if (recorder_)
        recorder_->clearErrorMessage();
}

void ContentViewModel::dismissRecordingSaved()
{
    if (recorder_)
        recorder_->clearLastSavedURL();
}

void ContentViewModel::showSavedRecording()
{
    if (!recorder_)
        return;
    const QUrl url = recorder_->lastSavedURL();
    if (!url.isEmpty())
        desktop_->revealFile(url);
    // Runs even when there was no file to reveal, so the alert closes either way.
    recorder_->clearLastSavedURL();
}

// --- Handlers ---

bool ContentViewModel::dropURLs(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return false;
    const QUrl &first = urls.front();
    // A folder address ending in a slash has no file name, so it is accepted as a drop but not
    // played.
    if (model_ && first.isValid() && first.isLocalFile() && !first.fileName().isEmpty())
        model_->play(first, first.fileName(), false);
    return true;
}

void ContentViewModel::openURL(const QUrl &url)
{
    if (!model_ || !url.isValid())
        return;
    // A channel list handed over (the command line, the file manager) fills the sidebar's list.
    // The sidebar opens on it, so the list, or why it could not be read, is in view.
    if (url.isLocalFile() && SourceRouter::isIPTVPlaylistURL(url)) {
        model_->importPlaylistFile(url, std::nullopt);
        setShowSidebar(true);
    } else if (url.isLocalFile()) {
        model_->play(url, url.fileName(), false);
    } else {
        model_->startOpenRemote(url.toString(), QString());
    }
}

// Looks at showSidebar_, not at the visible column, so a click in full screen also closes the
// sidebar and the window comes back without it.
void ContentViewModel::playerSurfaceClicked()
{
    if (showSidebar_)
        setShowSidebarAnimated(false, sidebarHideOnClickSeconds);
}

// --- Window aspect ---

void ContentViewModel::applyWindowAspect(double videoAspectRatio, PortraitDisplayMode mode)
{
    fitter_->fitToPicture(videoAspectRatio, mode);
}
