#pragma once

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

class PlayerEngine;
struct mpv_handle;

// The player as the picture sees it: the mpv core to render and the facts of its current item that the
// layout needs. The playback engine adapter implements it; the display view only reads it.
//
// Main thread only. The object owns the mpv core. The core must outlive every picture that renders it
// (see PlayerVideoItem); the values below are cached by the implementation so that reading them costs
// no call into the core.
class PlayerVideoSource : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player engine is the video source")

public:
    using QObject::QObject;

    // The core; null once the engine has shut down.
    virtual mpv_handle *mpvHandle() const = 0;
    // A number that identifies the loaded item; 0 while no item is loaded. Each loaded file gets a new
    // one, so a reload of the same address is a new item.
    virtual std::uint64_t currentItemId() const = 0;
    // The display size of the current item's picture in pixels; empty while not known (no item, an
    // item still loading, audio only).
    virtual QSizeF presentationSize() const = 0;
    // Told by the view whether the render context for mpvHandle() exists. mpv's libmpv video output
    // cannot open a video without one, so an implementation starts loading items only while it does.
    virtual void setRenderContextReady(bool isReady) = 0;
    // The playback engine, whose picture copies face tracking analyses; null when there is none.
    virtual PlayerEngine *engine() const { return nullptr; }

signals:
    void currentItemIdChanged();
    void presentationSizeChanged();
};
