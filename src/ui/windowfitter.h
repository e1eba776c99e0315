#pragma once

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

#include <chrono>
#include <optional>
#include <utility>

class QScreen;

// Applies WindowFitting to the main window: fits it to the picture when asked (a window in full
// screen or maximized stays so, and takes the fit once it is back), fits it again when its screen
// (or that screen's usable area) changes, and keeps the size hints the window manager applies to the user's
// resizing (the picture's proportion, within the minimum and the screen).
//
// The window manager answers asynchronously, reports earlier sizes after a new request, and fits
// the window to a new aspect constraint at once: so the constraint goes back only once the size
// asked for has landed, and once a restored frame has arrived after full screen or maximized.
//
// Main thread only. The window and the content item are not owned; either may go away first.
class WindowFitter final : public QObject {
    Q_OBJECT

public:
    // Above this, a change of the window's size that this object did not make counts as the user's.
    static constexpr qint64 liveResizeWindowMilliseconds = 500;

    explicit WindowFitter(QObject *parent = nullptr);
    ~WindowFitter() override;

    void setWindow(QQuickWindow *window);
    // The item that is the whole window content (below the menu bar).
    void setContentView(QQuickItem *item);
    // The sidebar beside the picture raises the minimum width.
    void setSidebarShown(bool shown);
    // In full screen the window keeps the screen's size; a fit asked for meanwhile waits until the
    // window is back.
    void setFullScreen(bool fullScreen);

    // Fits the window to a picture of `videoAspectRatio` (width over height; 0 or less without a
    // picture) shown in `mode`, on the next turn of the event loop (never inside the update that
    // reported the change). Nothing while the user resizes the window.
    void fitToPicture(double videoAspectRatio, PortraitDisplayMode mode);

private:
    void fitNow(double videoAspectRatio, PortraitDisplayMode mode);
    // Fits the window again to the picture last asked for (its screen changed, or the screen's area).
    void refit();
    void followScreen(QScreen *screen);
    void windowStateChanged(Qt::WindowState state);
    void windowSizeChanged();
    bool isWindowInLiveResize() const;
    void setWindowGeometry(QRect geometry);
    // Puts the aspect constraint back once the window's size has settled (see followWindowFrame()).
    void scheduleFollowWindowFrame();
    void followWindowFrame();
    void reapplyAspectConstraint();
    // Height of what the window shows above the content (its menu bar).
    double chromeHeight() const;
    // The window, its screen and the layout as the fitting reads them. Only with a window.
    WindowFitting::Input fittingInput(double videoAspectRatio, PortraitDisplayMode mode) const;

    QPointer<QQuickWindow> window_;
    QPointer<QQuickItem> contentView_;
    bool sidebarShown_ = false;
    bool isFullScreen_ = false;
    // The picture of the last fit asked for: a new screen refits to it.
    std::pair<double, PortraitDisplayMode> picture_{0, PortraitDisplayMode::normal};
    // A fit was asked for while the window filled the screen; it takes it when it is back.
    bool fitsWhenRestored_ = false;

    bool isResizingWindow_ = false;
    QTimer followWindowFrameTimer_;
    static constexpr std::chrono::milliseconds windowFrameSettleInterval{100};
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
    // The proportion later user resizing keeps: the window's size after the last resize that was not
    // the user's. Empty: no constraint.
    QSize aspectConstraint_;
    QElapsedTimer lastUserResize_;
    QList<QMetaObject::Connection> windowConnections_;
    QMetaObject::Connection screenConnection_;
};
