#pragma once

#include <QObject>
#include <QWindow>

// The two in-process notifications through which the video views and the mouse monitor reach the
// main window. Process-wide (shared()), main thread only; each signal carries the window the event
// happened in (possibly none).
class PlayerNotifications final : public QObject {
    Q_OBJECT

public:
    static constexpr const char *playerSurfaceClickedName = "TavrinMediaPlayer.playerSurfaceClicked";
    static constexpr const char *playerMouseMovedName = "TavrinMediaPlayer.playerMouseMoved";

    static PlayerNotifications &shared();

signals:
    void playerSurfaceClicked(QWindow *window);
    void playerMouseMoved(QWindow *window);

private:
    PlayerNotifications() = default;
};
