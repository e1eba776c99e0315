/*
 * Passes property reads and method calls that arrive over the bus on to MprisService. Both
 * adaptors are children of the service and keep a plain pointer to it, so they live no longer than
 * it does. They hold no playback state: values are fetched from the service at each read, and the
 * service decides whether a command applies. The root adaptor's descriptive properties come from
 * the application object and the list of openable media instead.
 */
#include "mprisadaptors.h"

#include "mprisservice.h"
#include "openablemedia.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QGuiApplication>

MprisRootAdaptor::MprisRootAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service)
    , service_(service)
{
}

QString MprisRootAdaptor::identity() const
{
    return QCoreApplication::applicationName();
}

QString MprisRootAdaptor::desktopEntry() const
{
    return QGuiApplication::desktopFileName();
}

QStringList MprisRootAdaptor::supportedUriSchemes() const
{
    return {QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https")};
}

QStringList MprisRootAdaptor::supportedMimeTypes() const
{
    // The leading :: picks the free function from openablemedia.h; without it the method would
    // call itself without end.
    return ::supportedMimeTypes();
}

void MprisRootAdaptor::Raise()
{
    service_->raise();
}

void MprisRootAdaptor::Quit()
{
    service_->quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service)
    , service_(service)
{
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return service_->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return service_->metadata();
}

double MprisPlayerAdaptor::volume() const
{
    return service_->volume();
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    service_->setVolume(volume);
}

qlonglong MprisPlayerAdaptor::position() const
{
    return service_->positionMicroseconds();
}

bool MprisPlayerAdaptor::canPlay() const
{
    return service_->canPlay();
}

bool MprisPlayerAdaptor::canPause() const
{
    return service_->canPause();
}

bool MprisPlayerAdaptor::canSeek() const
{
    return service_->canSeek();
}

bool MprisPlayerAdaptor::canGoNext() const
{
    return service_->canGoNext();
}

bool MprisPlayerAdaptor::canGoPrevious() const
{
    return service_->canGoPrevious();
}

void MprisPlayerAdaptor::Next()
{
    service_->next();
}

void MprisPlayerAdaptor::Previous()
{
    service_->previous();
}

void MprisPlayerAdaptor::Pause()
{
    service_->pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    service_->playPause();
}

void MprisPlayerAdaptor::Stop()
{
    service_->stop();
}

void MprisPlayerAdaptor::Play()
{
    service_->play();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    // Offset is a distance in microseconds from the current position, negative for backwards,
    // unlike SetPosition, which takes an absolute position.
    service_->seek(Offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    service_->setPosition(TrackId, Position);
}

void MprisPlayerAdaptor::OpenUri(const QString &Uri, const QDBusMessage &call)
{
    if (service_->openUri(Uri))
        return;
    // Marking the reply as delayed keeps QtDBus from sending its own empty success reply when the
    // slot returns, so the caller gets just the error below. An accepted address takes the early
    // return and the ordinary reply.
    call.setDelayedReply(true);
    service_->connection().send(call.createErrorReply(
        QDBusError::NotSupported, QStringLiteral("The player does not open %1").arg(Uri)));
}
