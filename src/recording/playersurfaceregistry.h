#pragma once

#include "installedinstance.h"

#include <QPointer>
#include <QQuickItem>
#include <QRectF>

// A view whose picture can be recorded. Implemented by the player view and the web player view.
class PlayerRecordingSurface {
public:
    // The item that shows the picture. It is the object that implements this contract, so the
    // surface lives exactly as long as its view.
    virtual QQuickItem *recordingView() const = 0;
    // The rectangle, in the coordinates of recordingView(), that holds the picture.
    virtual QRectF recordingRectInView() const = 0;

protected:
    ~PlayerRecordingSurface() = default;
};

// The record of the view that currently shows the picture, read by the recorder and by the main
// window's pointer test. It holds the surface weakly: it never keeps a view alive, and once the
// registered view is destroyed surface() reads as empty.
//
// The application shell makes the program's one and installs it as shared(), where the views enter
// themselves. Main thread only.
class PlayerSurfaceRegistry : public InstalledInstance<PlayerSurfaceRegistry> {
public:
    // shared() and install(): the program's shell installs its registry, and so does a test that
    // shows player views.
    PlayerSurfaceRegistry() = default;
    PlayerSurfaceRegistry(const PlayerSurfaceRegistry &) = delete;
    PlayerSurfaceRegistry &operator=(const PlayerSurfaceRegistry &) = delete;

    PlayerRecordingSurface *surface() const;
    // Registers the surface (or clears the registry with nullptr).
    void setSurface(PlayerRecordingSurface *surface);
    // Clears the registry only when it still points at this view; a newer registration stays.
    void clearSurfaceIfShowing(const QQuickItem *view);

private:
    PlayerRecordingSurface *surface_ = nullptr;
    // Tracks the lifetime of surface_ through its view.
    QPointer<QQuickItem> view_;
};
