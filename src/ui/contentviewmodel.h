#pragma once

#include "delayedtask.h"
#include "fullscreencontroller.h"
#include "networkpanelmodel.h"
#include "playerlibrary.h"
#include "playermodel.h"
#include "playerrecordingcontroller.h"
#include "portraitdisplaymode.h"
#include "windowfitting.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DesktopServices;
class QScreen;

// The state and the handlers of the main window's content: the sidebar, the view-local fields the
// sidebar's panels edit, full screen, the display mode, the recording alerts, drops and the fitting
// of the window to the picture. ContentView.qml lays it out and binds to it.
//
// Main thread only. The model is not owned and must outlive this object; the recorder is created
// with it and owned by it. Every delayed task is a member, so none acts after the view is gone.
class ContentViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlayerModel *model READ model WRITE setModel NOTIFY modelChanged)
    // What the player remembers: the sidebar opens as it was left, and the channel rows star the
    // favourites. None: nothing is remembered. Must outlive this object.
    Q_PROPERTY(PlayerLibrary *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(PlayerRecordingController *recorder READ recorder CONSTANT)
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
    // Above this, a change of the window's size that this object did not make counts as the user's.
    static constexpr qint64 liveResizeWindowMilliseconds = 500;

    explicit ContentViewModel(QObject *parent = nullptr);
    // With a recorder of the caller's (tests give one whose state they drive).
    explicit ContentViewModel(std::unique_ptr<PlayerRecordingController> recorder, QObject *parent = nullptr);
    ~ContentViewModel() override;

    // For tests: the clock of the delayed tasks and the desktop's places. Call before anything is
    // scheduled; both must outlive this object.
    void setServices(TaskScheduler *scheduler, DesktopServices *desktop);

    PlayerModel *model() const { return model_; }
    void setModel(PlayerModel *model);
    PlayerLibrary *library() const { return library_; }
    void setLibrary(PlayerLibrary *library);
    PlayerRecordingController *recorder() const { return recorder_.get(); }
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
    void applyWindowAspectNow(double videoAspectRatio, PortraitDisplayMode mode);
    bool isWindowInLiveResize() const;
    void windowSizeChanged();
    // Puts the aspect constraint back once the window's size has settled (see followWindowFrame()).
    void scheduleFollowWindowFrame();
    void followWindowFrame();
    void reapplyAspectConstraint();
    // Fits the window again to what it shows now (its screen changed, or the screen's area did).
    void refitWindow();
    void followScreen(QScreen *screen);
    void setWindowGeometry(QRect geometry);
    // Height of what the window shows above the content (its menu bar).
    double chromeHeight() const;
    // The window, its screen and the layout as the fitting reads them. Only with a window.
    WindowFitting::Input fittingInput(double videoAspectRatio, PortraitDisplayMode mode) const;

    QPointer<PlayerModel> model_;
    std::unique_ptr<PlayerRecordingController> recorder_;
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

    bool isResizingWindow_ = false;
    QTimer followWindowFrameTimer_;
    // Our own resize on its way to the window manager, and since when.
    std::optional<QSize> pendingWindowSize_;
    QElapsedTimer pendingWindowSizeAge_;
    static constexpr std::chrono::milliseconds pendingResizeTimeout{1000};
    // The window has just left full screen or maximized: its size then, until the window manager
    // gives the restored frame (or frameRestoreTimeout passes), and since when.
    std::optional<QSize> leftFillingWindowSize_;
    QElapsedTimer leftFillingWindowAge_;
    static constexpr std::chrono::milliseconds frameRestoreTimeout{3000};
    bool fillsScreen_ = false;
    // The picture's proportion and the mode of a fit asked for while in full screen; the window
    // takes it when it is back.
    std::optional<std::pair<double, PortraitDisplayMode>> fitAfterFullScreen_;
    static constexpr std::chrono::milliseconds windowFrameSettleInterval{100};
    // The proportion later user resizing keeps: the window's size after the last resize that was not
    // the user's. Empty: no constraint.
    QSize aspectConstraint_;
    QElapsedTimer lastUserResize_;
    QList<QMetaObject::Connection> windowConnections_;
    QList<QMetaObject::Connection> modelConnections_;
    QMetaObject::Connection screenConnection_;
};
