#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <vector>

class ContentViewModel;
class WindowingServices;

// The main window's full-screen behaviour: it follows the window into and out of full screen,
// shows the floating control bar while the mouse moves, hides the pointer over playing video, and
// keeps the recorded area free of controls while the recorder is busy.
//
// Full screen is tracked from the window's own state changes, whoever asked for them (the control
// bar, a double click on the picture, the keys, the window manager). Entering counts from the
// request, so the layout drops the sidebar, the docked bar and the menu bar at once; leaving counts
// once the window manager reports the window back in its normal state (at once when it never
// reported full screen, as without a window manager).
//
// The state lives in the view model (isFullScreen, fullScreenControlsVisible, the two task slots);
// this object writes it. Main thread only. Owned by its ContentViewModel, which outlives it; the
// windowing services must outlive it too.
class FullScreenController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The main window's view model owns its full-screen controller.")
    // How the floating bar's current change of visibility plays: its length (0: at once) and its
    // curve (ease-in when it hides by itself, ease-out when movement shows it).
    Q_PROPERTY(double controlsFadeSeconds READ controlsFadeSeconds NOTIFY controlsFadeChanged)
    Q_PROPERTY(bool controlsFadeEasesIn READ controlsFadeEasesIn NOTIFY controlsFadeChanged)

public:
    static constexpr std::chrono::milliseconds controlsHideDelay{2500};
    static constexpr std::chrono::milliseconds pointerHideDelay{2000};
    // While something holds the floating bar (an open menu of it, a modal dialog), its countdown
    // looks again this often whether the hold has ended.
    static constexpr std::chrono::milliseconds controlsHoldCheckInterval{250};
    static constexpr double controlsShowSeconds = 0.12;
    static constexpr double controlsHideSeconds = 0.2;

    explicit FullScreenController(ContentViewModel &view);
    ~FullScreenController() override;

    // For tests: the windowing system to ask. It must outlive this object.
    void setWindowingServices(WindowingServices *services);

    double controlsFadeSeconds() const { return controlsFadeSeconds_; }
    bool controlsFadeEasesIn() const { return controlsFadeEasesIn_; }

    // --- What the user asks for (keys; the button and the double click change the window directly) ---

    // F11: full screen on, or off again.
    Q_INVOKABLE void toggleFullScreen();
    // Back to the window; nothing when not in full screen. Escape asks for it, unless a popup of
    // the window (a menu) has the keyboard: then Escape closes that first.
    Q_INVOKABLE void leaveFullScreen();

    // --- The window's transitions and the handlers ---

    // The window starts going full screen: the floating bar starts hidden, and a recording under
    // way hides the title-bar controls at once.
    void windowWillEnterFullScreen();
    // The window is back in its normal state: the floating bar is hidden and its countdown
    // stopped, and the title-bar controls show again.
    void windowDidExitFullScreen();
    // A mouse movement in `window` (playerMouseMoved): re-arms the pointer hiding and, in full
    // screen while the recorder is idle, shows the floating bar. Only the key window counts.
    void playerMouseMoved(QWindow *window);

    // Shows the floating bar and restarts its countdown: it hides controlsHideDelay after the last
    // call, but never while it is held (see holdControls()).
    void showFullScreenControls();
    // `holder` (a bar whose menu is open) keeps the floating bar shown while `held`; a modal window
    // of the application holds it too. The countdown starts again from the end of the last hold. A
    // holder that is destroyed lets go.
    Q_INVOKABLE void holdControls(QObject *holder, bool held);
    bool isControlsHeld() const;
    // Hides the pointer pointerHideDelay from now, if the video plays and the pointer is over the
    // picture in `window`; checked again when the delay ends.
    void scheduleCursorHideIfNeeded(QWindow *window);
    // The pointer is over the registered recording surface's view, and that view is in `window`.
    bool isMouseOverPlayer(QWindow *window) const;
    // Hides (only in full screen) or shows the title-bar controls of the main window; nothing
    // while no window of ours has the keyboard.
    void setApplicationTitleBarHiddenForRecording(bool hidden);

signals:
    void controlsFadeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followWindow();
    void followModel();
    void followRecorder();
    void followNotifications();
    void windowStateChanged(Qt::WindowStates states);
    void windowPlatformStateChanged();
    bool isKeyboardInContent() const;
    void isPlayingChanged();
    void recorderStateChanged();
    void setControlsVisible(bool visible, double fadeSeconds, bool easesIn);
    void showTitleBarControls();
    void armControlsHide(std::chrono::milliseconds delay);
    void waitForControlsRelease();

    ContentViewModel &view_;
    WindowingServices *windowing_;
    QPointer<QWindow> window_;
    // The window manager has reported the window in full screen since it was last asked for it.
    bool isFullScreenConfirmed_ = false;
    double controlsFadeSeconds_ = 0;
    bool controlsFadeEasesIn_ = false;
    std::vector<QPointer<QObject>> controlsHolders_;
    QMetaObject::Connection windowConnection_;
    QMetaObject::Connection modelConnection_;
    QMetaObject::Connection recorderConnection_;
    QMetaObject::Connection notificationsConnection_;
};
