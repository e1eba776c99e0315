#pragma once

#include <QObject>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// The two in-process notifications through which the video views and the mouse monitor reach the
// main window. The application shell makes the program's one and hands it to the views (through
// the window's QML), the mouse monitor and the window's view model; tests make their own. Main
// thread only; each signal carries the window the event happened in (possibly none).
class PlayerNotifications : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell makes the notifications of the run")

public:
    static constexpr const char *playerSurfaceClickedName = "TavrinMediaPlayer.playerSurfaceClicked";
    static constexpr const char *playerMouseMovedName = "TavrinMediaPlayer.playerMouseMoved";

    PlayerNotifications() = default;

signals:
    void playerSurfaceClicked(QWindow *window);
    void playerMouseMoved(QWindow *window);
};
