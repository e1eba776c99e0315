/*
 * Presents the player model to the desktop's media controls and turns their commands into calls on
 * the model. Model signals first pass through followPlayback(), which keeps the track identity and
 * the position baseline current, and then start a zero-length timer whose announce() sends the
 * properties that differ from the last announced set. Position changes take a separate path
 * through followPosition(), which tells a jump from ordinary playing. Commands don't update the
 * announced state themselves; their effect comes back through the model's signals. The model is
 * connected only once both bus registrations have succeeded.
 */
#include "mprisservice.h"

#include "addressredaction.h"
#include "channelzapper.h"
#include "mprisadaptors.h"
#include "openablemedia.h"
#include "playermodel.h"

#include <QDBusMessage>
#include <QDir>

#include <cmath>

const QString MprisService::serviceName = QStringLiteral("org.mpris.MediaPlayer2.tavrin");
const QString MprisService::objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString MprisService::noTrackPath = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

namespace {

const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString trackPathPrefix = QStringLiteral("/org/tavrin/MediaPlayer/Track/");

// Rounds to the nearest microsecond, so 1.5 becomes 1500000. NaN and infinity become 0, because
// llround has no defined result for them.
qint64 microseconds(double seconds)
{
    return std::isfinite(seconds) ? qint64(std::llround(seconds * 1e6)) : 0;
}

} // namespace

MprisService::MprisService(PlayerModel *model, QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , model_(model)
    , connection_(std::move(connection))
{
    announcement_.setSingleShot(true);
    announcement_.setInterval(0);
    connect(&announcement_, &QTimer::timeout, this, &MprisService::announce);

    // ExportAdaptors exports the adaptors that are children of the registered object, so both are
    // created before registerObject().
    root_ = new MprisRootAdaptor(this);
    player_ = new MprisPlayerAdaptor(this);
    if (!connection_.isConnected())
        return;
    // The object is registered before the name, so a client that sees the name appear finds the
    // object already there. If the name can't be had, the object is withdrawn again.
    if (!connection_.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return;
    if (!connection_.registerService(serviceName)) {
        connection_.unregisterObject(objectPath);
        return;
    }
    registered_ = true;

    sinceLastPosition_.start();
    lastPositionSeconds_ = model_->currentTime();
    wasPlaying_ = model_->isPlaying();
    // Sets the source key and track number before the first snapshot below, since metadata() and
    // the can... properties depend on them.
    followPlayback();

    const auto changed = [this] {
        followPlayback();
        scheduleAnnouncement();
    };
    for (auto signal :
         {&PlayerModel::titleChanged, &PlayerModel::isPlayingChanged, &PlayerModel::durationChanged,
          &PlayerModel::volumeChanged, &PlayerModel::isMutedChanged, &PlayerModel::youtubeContentChanged,
          &PlayerModel::isLiveStreamChanged}) {
        connect(model_, signal, this, changed);
    }
    connect(model_->zapper(), &ChannelZapper::canZapChanged, this, changed);
    // The player's item comes and goes without a signal of the model's own; its tick catches it.
    connect(model_->player(), &PlayerEngine::periodicTick, this, changed);
    connect(model_, &PlayerModel::currentTimeChanged, this, &MprisService::followPosition);

    // The starting values count as known to the bus, so the first signal carries only what changes
    // after this point.
    announced_ = announcedProperties();
}

MprisService::~MprisService()
{
    if (registered_) {
        connection_.unregisterService(serviceName);
        connection_.unregisterObject(objectPath);
    }
}

// Names the current source so that two sources can be told apart; empty means nothing is loaded.
// Web content takes precedence over a native item, and the prefixes keep a video id from ever
// equalling an address.
QString MprisService::currentSourceKey() const
{
    if (model_->hasYouTubeContent())
        return QStringLiteral("web:") + model_->youtubeContent()->id();
    if (model_->player()->hasCurrentItem())
        return QStringLiteral("item:") + model_->player()->currentItemAddress().toString();
    return {};
}

void MprisService::followPlayback()
{
    const QString key = currentSourceKey();
    if (key != sourceKey_) {
        sourceKey_ = key;
        // Unloading uses up no number, but loading the same address again after it does: the key
        // went through empty in between, so the track gets a new path.
        if (!key.isEmpty())
            ++trackNumber_;
        // A new source starts from its beginning; that is no jump.
        lastPositionSeconds_ = 0;
        wasPlaying_ = model_->isPlaying();
        // A seek asked for the previous source must not be reported as a jump in the new one.
        seekRequested_ = false;
        sinceLastPosition_.restart();
    } else if (model_->isPlaying() != wasPlaying_) {
        // From here on the position moves (or stands) at the new pace.
        lastPositionSeconds_ = model_->currentTime();
        wasPlaying_ = model_->isPlaying();
        sinceLastPosition_.restart();
    }
}

void MprisService::followPosition()
{
    // A position from a new source, or after a pause, is judged against that.
    followPlayback();
    const double now = model_->currentTime();
    const double elapsedSeconds = double(sinceLastPosition_.restart()) / 1000.0;
    // While playing, the position should have advanced by the time on the clock; while paused it
    // should stand still. From 10.0 s with 0.25 s elapsed, 10.25 is expected: 12.0 is a jump
    // forward (over 11.25) and 8.5 a jump back (under 9.0), while 10.0 is a mere stall.
    const double expected = lastPositionSeconds_ + (wasPlaying_ ? elapsedSeconds : 0.0);
    // Playing on can only be slower than the clock (a stall), never faster or backwards.
    const bool jumped =
        now > expected + positionJumpSeconds || now < lastPositionSeconds_ - positionJumpSeconds;
    if ((jumped || seekRequested_) && !sourceKey_.isEmpty())
        emit player_->Seeked(microseconds(now));
    // The first position change after a seek uses up the request, so later ordinary updates are
    // judged by distance again.
    seekRequested_ = false;
    lastPositionSeconds_ = now;
}

void MprisService::scheduleAnnouncement()
{
    // A running timer is left alone, so further changes in the same turn join the announcement
    // already due.
    if (!announcement_.isActive())
        announcement_.start();
}

QVariantMap MprisService::announcedProperties() const
{
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
        {QStringLiteral("CanSeek"), canSeek()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
    };
}

void MprisService::announce()
{
    // Values are read now, not when the change was signalled, so a property that changed and
    // changed back within one turn is not announced.
    const QVariantMap current = announcedProperties();
    QVariantMap changed;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (announced_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    announced_ = current;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The last argument lists properties invalidated without a value; it is empty because each
    // changed property is sent with its new value.
    signal << playerInterface << changed << QStringList();
    connection_.send(signal);
}

QString MprisService::playbackStatus() const
{
    if (model_->isPlaying())
        return QStringLiteral("Playing");
    if (!currentSourceKey().isEmpty())
        return QStringLiteral("Paused");
    return QStringLiteral("Stopped");
}

QVariantMap MprisService::metadata() const
{
    // Uses the stored key rather than a fresh one, so that the track id belongs to the source that
    // trackNumber_ was counted for.
    if (sourceKey_.isEmpty())
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(noTrackPath))}};
    QVariantMap map{
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(trackPathPrefix + QString::number(trackNumber_)))},
        {QStringLiteral("xesam:title"), model_->title()},
    };
    // The model's duration is 0 while the length is unknown or unbounded (a live stream).
    if (model_->duration() > 0)
        map.insert(QStringLiteral("mpris:length"), microseconds(model_->duration()));
    if (!model_->hasYouTubeContent())
        map.insert(QStringLiteral("xesam:url"), redactedAddress(model_->player()->currentItemAddress()));
    return map;
}

qint64 MprisService::positionMicroseconds() const
{
    return microseconds(model_->currentTime());
}

double MprisService::volume() const
{
    // There is no separate mute property among those announced, so muting shows as volume 0; hence
    // isMutedChanged is also followed.
    return model_->isMuted() ? 0.0 : model_->volume();
}

void MprisService::setVolume(double volume)
{
    // Clamping lets NaN through, so non-finite values are dropped first. Finite ones are limited:
    // 1.5 sets 1.0 and -0.2 sets 0.0.
    if (std::isfinite(volume))
        model_->setVolume(std::clamp(volume, 0.0, 1.0));
}

bool MprisService::canPlay() const
{
    return !sourceKey_.isEmpty() || model_->lastPlayableSource().has_value();
}

bool MprisService::canPause() const
{
    return !sourceKey_.isEmpty();
}

bool MprisService::canSeek() const
{
    // The web player skips by itself; a native item once its length is known.
    return model_->hasYouTubeContent() || (!sourceKey_.isEmpty() && model_->duration() > 0);
}

void MprisService::playPause()
{
    model_->togglePlayback();
}

void MprisService::play()
{
    // The model offers a toggle, so the state is checked first; a repeated Play would otherwise
    // pause. pause() mirrors this.
    if (!model_->isPlaying())
        model_->togglePlayback();
}

void MprisService::pause()
{
    if (model_->isPlaying())
        model_->togglePlayback();
}

void MprisService::stop()
{
    model_->stop();
}

void MprisService::seek(qint64 offsetMicroseconds)
{
    if (!canSeek())
        return;
    // Set before skip(), so that the request is already noted if the model reports the new
    // position during the call.
    seekRequested_ = true;
    model_->skip(double(offsetMicroseconds) / 1e6);
}

void MprisService::setPosition(const QDBusObjectPath &trackId, qint64 positionMicroseconds)
{
    // Only for the track the caller saw, within it, and on the native player, whose position the
    // model knows (the web player only skips).
    if (!canSeek() || model_->hasYouTubeContent())
        return;
    // A client may act on metadata from an earlier track; its path then carries an older number
    // and the request is ignored.
    if (trackId.path() != trackPathPrefix + QString::number(trackNumber_))
        return;
    if (positionMicroseconds < 0 || positionMicroseconds > microseconds(model_->duration()))
        return;
    seekRequested_ = true;
    // The model moves by distance, so the absolute target is turned into one: 90000000 requested
    // at 60 s gives skip(30).
    model_->skip(double(positionMicroseconds) / 1e6 - model_->currentTime());
}

bool MprisService::openUri(const QString &uri)
{
    QUrl url(uri);
    // A plain absolute path has no scheme and would be refused as a URL, so it is made a file URL.
    // A relative path stays without a scheme.
    if (url.scheme().isEmpty() && QDir::isAbsolutePath(uri))
        url = QUrl::fromLocalFile(uri);
    if (!isOpenableMediaURL(url))
        return false;
    // True means that the address was accepted and passed on, not that it is already playing.
    emit openRequested(url);
    return true;
}

void MprisService::raise()
{
    emit raiseRequested();
}

void MprisService::quit()
{
    emit quitRequested();
}

bool MprisService::canGoNext() const
{
    return model_->zapper()->canZap();
}

bool MprisService::canGoPrevious() const
{
    return model_->zapper()->canZap();
}

void MprisService::next()
{
    model_->zapper()->nextChannel();
}

void MprisService::previous()
{
    model_->zapper()->previousChannel();
}
