#pragma once

#include "delayedtask.h"
#include "fullscreencontroller.h"
#include "networkpanelmodel.h"
#include "playerlibrary.h"
#include "playermodel.h"
#include "playernotifications.h"
#include "playerrecordingcontroller.h"
#include "portraitdisplaymode.h"
#include "windowfitter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <vector>

class DesktopServices;

// The state and the handlers of the main window's content: the sidebar, the view-local fields the
// sidebar's panels edit, full screen, the display mode, the recording alerts and drops; it tells its
// WindowFitter what the window shows, which fits the window to it. ContentView.qml lays it out and
// binds to it.
//
// Main thread only. The model, the recorder and the notifications are the application shell's,
// handed in through the window's QML; none is owned, and the view behaves as with an idle recorder
// while it has none. Every delayed task is a member, so none acts after the view is gone.
class ContentViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlayerModel *model READ model WRITE setModel NOTIFY modelChanged)
    // What the player remembers: the sidebar opens as it was left, and the channel rows star the
    // favourites. None: nothing is remembered. Must outlive this object.
    Q_PROPERTY(PlayerLibrary *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(PlayerRecordingController *recorder READ recorder WRITE setRecorder NOTIFY recorderChanged)
    // Where the picture's clicks and the mouse's movements are announced.
    Q_PROPERTY(PlayerNotifications *notifications READ notifications WRITE setNotifications NOTIFY
                   notificationsChanged)
    // The window and the item that is the whole window content (below the menu bar).
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QQuickItem *contentView READ contentView WRITE setContentView NOTIFY contentViewChanged)

    Q_PROPERTY(bool showSidebar READ showSidebar WRITE setShowSidebar NOTIFY showSidebarChanged)
    // Length of the sidebar's slide for the current change of showSidebar; 0 when it was not animated.
    Q_PROPERTY(double sidebarAnimationSeconds READ sidebarAnimationSeconds NOTIFY showSidebarChanged)
    // The sidebar's content: address, name, import and clear, and the channel section.
    Q_PROPERTY(NetworkPanelModel *networkPanel READ networkPanel NOTIFY networkPanelChanged)
    Q_PROPERTY(bool isFullScreen READ isFullScreen WRITE setIsFullScreen NOTIFY isFullScreenChanged)
    Q_PROPERTY(bool fullScreenControlsVisible READ fullScreenControlsVisible WRITE
                   setFullScreenControlsVisible NOTIFY fullScreenControlsVisibleChanged)
    // Follows the window into and out of full screen; the floating bar and the pointer hiding.
    Q_PROPERTY(FullScreenController *fullScreen READ fullScreen CONSTANT)
    Q_PROPERTY(PresentationTypes::PortraitDisplayMode portraitMode READ portraitMode WRITE setPortraitMode
                   NOTIFY portraitModeChanged)

    // What the layout shows.
    Q_PROPERTY(bool showsSidebarColumn READ showsSidebarColumn NOTIFY layoutChanged)
    Q_PROPERTY(bool showsDockedControlBar READ showsDockedControlBar NOTIFY layoutChanged)
    Q_PROPERTY(bool showsFloatingControlBar READ showsFloatingControlBar NOTIFY layoutChanged)

    // The two recording alerts.
    Q_PROPERTY(bool isRecordingErrorPresented READ isRecordingErrorPresented NOTIFY recordingErrorChanged)
    Q_PROPERTY(QString recordingErrorText READ recordingErrorText NOTIFY recordingErrorChanged)
    Q_PROPERTY(
        bool offersScreenRecordingSettings READ offersScreenRecordingSettings NOTIFY recordingErrorChanged)
    Q_PROPERTY(bool isRecordingSavedPresented READ isRecordingSavedPresented NOTIFY recordingSavedChanged)
    Q_PROPERTY(QString recordingSavedText READ recordingSavedText NOTIFY recordingSavedChanged)

public:
    static constexpr std::chrono::milliseconds sidebarFocusDelay{180};
    static constexpr double sidebarHideOnClickSeconds = 0.16;

    explicit ContentViewModel(QObject *parent = nullptr);
    ~ContentViewModel() override;

    // For tests: the clock of the delayed tasks and the desktop's places. Call before anything is
    // scheduled; both must outlive this object.
    void setServices(TaskScheduler *scheduler, DesktopServices *desktop);

    PlayerModel *model() const { return model_; }
    void setModel(PlayerModel *model);
    PlayerLibrary *library() const { return library_; }
    void setLibrary(PlayerLibrary *library);
    PlayerRecordingController *recorder() const { return recorder_; }
    void setRecorder(PlayerRecordingController *recorder);
    // A recording is starting, running or finishing.
    bool isRecorderBusy() const;
    PlayerNotifications *notifications() const { return notifications_; }
    void setNotifications(PlayerNotifications *notifications);
    QQuickWindow *window() const { return window_; }
    void setWindow(QQuickWindow *window);
    QQuickItem *contentView() const { return contentView_; }
    void setContentView(QQuickItem *item);

    bool showSidebar() const { return showSidebar_; }
    void setShowSidebar(bool show);
    // Changes showSidebar with a slide of `seconds`.
    Q_INVOKABLE void setShowSidebarAnimated(bool show, double seconds);
    double sidebarAnimationSeconds() const { return sidebarAnimationSeconds_; }
    bool isFullScreen() const { return isFullScreen_; }
    void setIsFullScreen(bool fullScreen);
    bool fullScreenControlsVisible() const { return fullScreenControlsVisible_; }
    void setFullScreenControlsVisible(bool visible);
    FullScreenController *fullScreen() const { return fullScreen_.get(); }
    // The panel's name field and address focus, which opening and closing the sidebar change.
    bool showMovieName() const;
    void setShowMovieName(bool show);
    PortraitDisplayMode portraitMode() const { return portraitMode_; }
    void setPortraitMode(PortraitDisplayMode mode);
    bool isStreamAddressFocused() const;
    void setIsStreamAddressFocused(bool focused);
    // There while a player model is set.
    NetworkPanelModel *networkPanel() const { return networkPanel_.get(); }

    // The task slots of the window: the floating bar's auto-hide and the pointer's hiding (the
    // automatic open of a typed address is the network panel's).
    DelayedTask &controlsHideTask() { return *controlsHideTask_; }
    DelayedTask &cursorHideTask() { return *cursorHideTask_; }

    bool showsSidebarColumn() const { return showSidebar_ && !isFullScreen_; }
    bool showsDockedControlBar() const { return !isFullScreen_; }
    bool showsFloatingControlBar() const;

    bool isRecordingErrorPresented() const;
    QString recordingErrorText() const;
    bool offersScreenRecordingSettings() const;
    bool isRecordingSavedPresented() const;
    QString recordingSavedText() const;

    // --- Handlers ---

    // A drop of `urls`: the first plays when it is a file; the rest are ignored. Returns whether the
    // drop is accepted (whenever anything was dropped).
    Q_INVOKABLE bool dropURLs(const QList<QUrl> &urls);
    // What the application was asked to open (the command line): a file plays at once, a web
    // address opens as a typed one would.
    Q_INVOKABLE void openURL(const QUrl &url);
    // A click on the picture: hides the sidebar with a short animation.
    void playerSurfaceClicked();

    // Fits the window to the picture on the next turn of the event loop (see WindowFitting::fit());
    // in full screen, once the window is back.
    void applyWindowAspect(double videoAspectRatio, PortraitDisplayMode mode);

    // The alerts' buttons; each also dismisses its alert.
    Q_INVOKABLE void dismissRecordingError();
    Q_INVOKABLE void openScreenRecordingSettings();
    Q_INVOKABLE void dismissRecordingSaved();
    Q_INVOKABLE void showSavedRecording();

signals:
    void modelChanged();
    void recorderChanged();
    void notificationsChanged();
    void networkPanelChanged();
    void libraryChanged();
    void windowChanged();
    void contentViewChanged();
    void showSidebarChanged();
    void isFullScreenChanged();
    void fullScreenControlsVisibleChanged();
    void portraitModeChanged();
    void layoutChanged();
    void recordingErrorChanged();
    void recordingSavedChanged();

private:
    void createNetworkPanel();
    void sidebarToggled();

    QPointer<PlayerModel> model_;
    QPointer<PlayerRecordingController> recorder_;
    QPointer<PlayerNotifications> notifications_;
    QMetaObject::Connection clickConnection_;
    QPointer<QQuickWindow> window_;
    QPointer<QQuickItem> contentView_;
    TaskScheduler *scheduler_;
    DesktopServices *desktop_;

    bool showSidebar_ = false;
    QPointer<PlayerLibrary> library_;
    double sidebarAnimationSeconds_ = 0;
    bool isFullScreen_ = false;
    bool fullScreenControlsVisible_ = false;
    PortraitDisplayMode portraitMode_ = PortraitDisplayMode::normal;

    std::unique_ptr<DelayedTask> controlsHideTask_;
    std::unique_ptr<DelayedTask> cursorHideTask_;
    std::unique_ptr<NetworkPanelModel> networkPanel_;
    std::unique_ptr<FullScreenController> fullScreen_;
    // Focus requests of opened sidebars; each runs its check when it wakes, none replaces another.
    std::vector<std::unique_ptr<TaskScheduler::Call>> sidebarFocusCalls_;

    std::unique_ptr<WindowFitter> fitter_;
    QList<QMetaObject::Connection> modelConnections_;
};
