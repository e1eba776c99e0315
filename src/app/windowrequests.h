#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What the world outside the window asks of it: media to open (this launch's command line, a later
// launch of the player, the desktop's media controls) and coming to the front. Each goes through the
// window's one rule for things opened from outside. Main thread only.
class WindowRequests : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application shell")

public:
    using QObject::QObject;

    void open(const QUrl &url) { emit openRequested(url); }
    void raise() { emit raiseRequested(); }

signals:
    void openRequested(const QUrl &url);
    void raiseRequested();
};
