#pragma once

#include <QObject>
#include <QString>
#include <QWindow>

// The in-process notifications through which the video views reach the main window. One process-wide
// object; its signals are emitted on the main thread.
class PlayerSurfaceNotifications : public QObject {
    Q_OBJECT

public:
    static PlayerSurfaceNotifications &shared();

    static inline const QString playerSurfaceClickedName =
        QStringLiteral("TavrinMediaPlayer.playerSurfaceClicked");

signals:
    // A press on the picture that is not the second click of a double click. `window` is the window
    // of the view, null when it has none.
    void playerSurfaceClicked(QWindow *window);

private:
    PlayerSurfaceNotifications() = default;
};

// Posts playerSurfaceClicked for `window`.
void postPlayerSurfaceClicked(QWindow *window);
