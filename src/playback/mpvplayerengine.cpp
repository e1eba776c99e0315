#include "mpvplayerengine.h"

#include "addressredaction.h"
#include "localmediacheck.h"
#include "numbertext.h"
#include "requestheaderoptions.h"

#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <limits>
#include <mpv/client.h>
#include <mutex>
#include <vector>

enum class MpvPlayerEngine::Observed : std::uint64_t {
    timePos = 1,
    duration,
    pause,
    coreIdle,
    pausedForCache,
    idleActive,
    eofReached,
    displayWidth,
    displayHeight,
    speed,
    volume,
    mute,
    seekable,
    viaNetwork,
    fileFormat,
    audioSampleRate,
    hardwareDecoder,
    videoCodec,
    loadCommand,
};

namespace {

// The picture of a `screenshot-raw` result, copied out of mpv's memory; nothing when the result is not a
// bgr0 picture.
std::optional<VideoFrame> frameFromScreenshot(const mpv_node &result, double frameTime)
{
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t stride = 0;
    const char *pixelFormat = nullptr;
    const mpv_byte_array *pixels = nullptr;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            const char *key = result.u.list->keys[i];
            const mpv_node &value = result.u.list->values[i];
            if (std::strcmp(key, "w") == 0 && value.format == MPV_FORMAT_INT64) {
                width = value.u.int64;
            } else if (std::strcmp(key, "h") == 0 && value.format == MPV_FORMAT_INT64) {
                height = value.u.int64;
            } else if (std::strcmp(key, "stride") == 0 && value.format == MPV_FORMAT_INT64) {
                stride = value.u.int64;
            } else if (std::strcmp(key, "format") == 0 && value.format == MPV_FORMAT_STRING) {
                pixelFormat = value.u.string;
            } else if (std::strcmp(key, "data") == 0 && value.format == MPV_FORMAT_BYTE_ARRAY) {
                pixels = value.u.ba;
            }
        }
    }
    // bgr0 is B, G, R, unused in memory: what Format_RGB32 reads on little-endian machines.
    if (!pixels || !pixelFormat || std::strcmp(pixelFormat, "bgr0") != 0 || width <= 0 || height <= 0 ||
        stride < width * 4 || pixels->size < static_cast<std::size_t>(stride * height)) {
        return std::nullopt;
    }
    const QImage view(static_cast<const uchar *>(pixels->data), static_cast<int>(width),
                      static_cast<int>(height), static_cast<qsizetype>(stride), QImage::Format_RGB32);
    return VideoFrame{view.copy(), frameTime};
}

// The picture now shown by the core of `handle`; nothing when there is none. Waits for mpv's conversion.
std::optional<VideoFrame> screenshot(mpv_handle *handle, double frameTime)
{
    const char *command[] = {"screenshot-raw", "video", nullptr};
    mpv_node result{};
    if (mpv_command_ret(handle, command, &result) < 0) {
        return std::nullopt;
    }
    std::optional<VideoFrame> frame = frameFromScreenshot(result, frameTime);
    mpv_free_node_contents(&result);
    return frame;
}

} // namespace

// The worker's side of requestCurrentFrame(): a client handle of its own on the engine's core (mpv's
// client API may be called from any thread, one handle per thread keeps it simple), and the way back
// to the engine, cleared under the lock when the engine goes. The core lives until this handle is
// destroyed, so a copy under way never outlives it.
struct MpvPlayerEngine::FrameCopier {
    std::mutex mutex;
    MpvPlayerEngine *owner = nullptr;
    mpv_handle *client = nullptr;

    ~FrameCopier()
    {
        if (client) {
            mpv_destroy(client);
        }
    }
};

namespace {

QString mpvErrorText(int code)
{
    return QString::fromUtf8(mpv_error_string(code));
}

// See MpvPlayerEngine::setRequiredOptions(). Failing to set any of them fails the creation.
constexpr std::array<std::pair<const char *, const char *>, 19> requiredOptions{{
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-terminal", "no"},
    {"terminal", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"load-unsafe-playlists", "no"},
    {"idle", "yes"},
    {"keep-open", "yes"},
    {"force-window", "no"},
    {"audio-display", "no"},
    {"cache-pause", "yes"},
    // A server that takes the connection and then sends nothing fails the item after this many
    // seconds instead of holding a black picture for a minute.
    {"network-timeout", "7"},
    // Without a sound device mpv refuses an audio-only file outright (a video plays on, silent);
    // with the null output as the last resort both play, and the timeline runs.
    {"audio-fallback-to-null", "yes"},
}};

// Demuxer cache limits: mpv's defaults, and those of a live stream (see applyCacheLimits()).
constexpr const char *defaultForwardCache = "150MiB";
constexpr const char *defaultBackCache = "50MiB";
constexpr const char *liveForwardCache = "16MiB";
constexpr const char *liveBackCache = "8MiB";

} // namespace

int MpvPlayerEngine::setRequiredOptions(mpv_handle *handle, const char **rejected)
{
    for (const auto &[name, value] : requiredOptions) {
        if (const int code = mpv_set_option_string(handle, name, value); code < 0) {
            if (rejected)
                *rejected = name;
            return code;
        }
    }
    return 0;
}

std::unique_ptr<MpvPlayerEngine> MpvPlayerEngine::create(const Options &options, QString *errorText)
{
    auto fail = [errorText](const QString &text) {
        if (errorText) {
            *errorText = text;
        }
        return std::unique_ptr<MpvPlayerEngine>();
    };

    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv_create();
    if (!handle) {
        return fail(QStringLiteral("The media player could not be created."));
    }
    auto setOption = [handle](const char *name, const char *value) {
        return mpv_set_option_string(handle, name, value);
    };
    const char *rejected = nullptr;
    if (const int code = setRequiredOptions(handle, &rejected); code < 0) {
        mpv_terminate_destroy(handle);
        return fail(QStringLiteral("The media player rejected the option %1: %2")
                        .arg(QLatin1String(rejected), mpvErrorText(code)));
    }
    // The platform's default audio output is mpv's own default, so only "none" is set.
    std::vector<std::pair<const char *, const char *>> outputs{
        {"vo", options.videoOutput == VideoOutput::renderApi ? "libmpv" : "null"},
        {"hwdec", options.hardwareDecoding == HardwareDecoding::none ? "no" : "auto-safe"},
    };
    if (options.audioOutput == AudioOutput::none) {
        outputs.emplace_back("ao", "null");
    }
    for (const auto &[name, value] : outputs) {
        if (const int code = setOption(name, value); code < 0) {
            mpv_terminate_destroy(handle);
            return fail(QStringLiteral("The media player rejected the option %1: %2")
                            .arg(QLatin1String(name), mpvErrorText(code)));
        }
    }
    if (const int code = mpv_initialize(handle); code < 0) {
        mpv_terminate_destroy(handle);
        return fail(QStringLiteral("The media player could not start: %1").arg(mpvErrorText(code)));
    }
    return std::unique_ptr<MpvPlayerEngine>(new MpvPlayerEngine(handle, options));
}

MpvPlayerEngine::MpvPlayerEngine(mpv_handle *handle, const Options &options)
    : handle_(handle)
    , options_(options)
{
    if (!options_.logLevel.isEmpty()) {
        mpv_request_log_messages(handle_, options_.logLevel.toUtf8().constData());
    }
    struct ObservedProperty {
        Observed id;
        const char *name;
        mpv_format format;
    };
    const std::array<ObservedProperty, 18> observed{{
        {Observed::timePos, "time-pos", MPV_FORMAT_DOUBLE},
        {Observed::duration, "duration", MPV_FORMAT_DOUBLE},
        {Observed::pause, "pause", MPV_FORMAT_FLAG},
        {Observed::coreIdle, "core-idle", MPV_FORMAT_FLAG},
        {Observed::pausedForCache, "paused-for-cache", MPV_FORMAT_FLAG},
        {Observed::idleActive, "idle-active", MPV_FORMAT_FLAG},
        {Observed::eofReached, "eof-reached", MPV_FORMAT_FLAG},
        {Observed::displayWidth, "video-params/dw", MPV_FORMAT_INT64},
        {Observed::displayHeight, "video-params/dh", MPV_FORMAT_INT64},
        {Observed::speed, "speed", MPV_FORMAT_DOUBLE},
        {Observed::volume, "volume", MPV_FORMAT_DOUBLE},
        {Observed::mute, "mute", MPV_FORMAT_FLAG},
        {Observed::seekable, "seekable", MPV_FORMAT_FLAG},
        {Observed::viaNetwork, "demuxer-via-network", MPV_FORMAT_FLAG},
        {Observed::fileFormat, "file-format", MPV_FORMAT_STRING},
        {Observed::audioSampleRate, "audio-params/samplerate", MPV_FORMAT_INT64},
        {Observed::hardwareDecoder, "hwdec-current", MPV_FORMAT_STRING},
        {Observed::videoCodec, "video-format", MPV_FORMAT_STRING},
    }};
    for (const ObservedProperty &property : observed) {
        mpv_observe_property(handle_, static_cast<std::uint64_t>(property.id), property.name,
                             property.format);
    }
    mpv_set_wakeup_callback(handle_, &MpvPlayerEngine::wakeUp, this);

    frameCopier_ = std::make_shared<FrameCopier>();
    frameCopier_->owner = this;
    frameCopier_->client = mpv_create_client(handle_, "framecopy");
    if (frameCopier_->client) {
        // The copier only sends commands: its event queue, never read, stays empty.
        for (int event = MPV_EVENT_SHUTDOWN; event <= MPV_EVENT_HOOK; ++event) {
            mpv_request_event(frameCopier_->client, static_cast<mpv_event_id>(event), 0);
        }
    }

    decoderThreads_ = std::make_unique<VideoDecoderThreads>(handle_, QThread::idealThreadCount());

    tickTimer_.setInterval(periodicTickInterval);
    tickTimer_.setTimerType(Qt::PreciseTimer);
    connect(&tickTimer_, &QTimer::timeout, this, [this] { emit periodicTick(currentTime()); });
    tickTimer_.start();
}

MpvPlayerEngine::~MpvPlayerEngine()
{
    tickTimer_.stop();
    {
        const std::lock_guard lock(frameCopier_->mutex);
        frameCopier_->owner = nullptr;
    }
    // The copier's handle goes with the last copy under way; the core's shutdown waits for it.
    frameCopier_.reset();
    decoderThreads_.reset();
    // After this returns mpv calls wakeUp() no more, so no drain is queued against a dead engine.
    mpv_set_wakeup_callback(handle_, nullptr, nullptr);
    mpv_terminate_destroy(handle_);
}

void MpvPlayerEngine::wakeUp(void *engine)
{
    // Any mpv thread. One queued drain at a time is enough: it empties the whole queue.
    auto *self = static_cast<MpvPlayerEngine *>(engine);
    if (!self->drainQueued_.exchange(true)) {
        QMetaObject::invokeMethod(self, &MpvPlayerEngine::drainEvents, Qt::QueuedConnection);
    }
}

void MpvPlayerEngine::drainEvents()
{
    drainQueued_ = false;
    for (;;) {
        const mpv_event *event = mpv_wait_event(handle_, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            break;
        }
        handleEvent(*event);
    }
    publishDerivedState();
}

void MpvPlayerEngine::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        handlePropertyChange(static_cast<Observed>(event.reply_userdata), property->data, property->format);
        break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
        switch (static_cast<Observed>(event.reply_userdata)) {
        case Observed::pause:
            pendingPauseWrites_ = std::max(0, pendingPauseWrites_ - 1);
            break;
        case Observed::volume:
            pendingVolumeWrites_ = std::max(0, pendingVolumeWrites_ - 1);
            break;
        case Observed::mute:
            pendingMuteWrites_ = std::max(0, pendingMuteWrites_ - 1);
            break;
        default:
            break;
        }
        break;
    case MPV_EVENT_COMMAND_REPLY:
        if (static_cast<Observed>(event.reply_userdata) == Observed::loadCommand && event.error < 0 &&
            awaitingStart_) {
            // The address was refused outright: the item stays current but never plays.
            awaitingStart_ = false;
            failCurrentItem(mpvErrorText(event.error));
        }
        break;
    case MPV_EVENT_START_FILE:
        awaitingStart_ = false;
        startedEntryId_ = static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id;
        break;
    case MPV_EVENT_END_FILE: {
        // With keep-open an item that plays to its end stays loaded; an end is a stop or an error.
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (end->reason == MPV_END_FILE_REASON_ERROR && !awaitingStart_ &&
            end->playlist_entry_id == startedEntryId_) {
            failCurrentItem(mpvErrorText(end->error));
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *message = static_cast<const mpv_event_log_message *>(event.data);
        // mpv names the addresses it opens; what goes to the log never carries their credentials.
        emit logMessage(QString::fromUtf8(message->level), QString::fromUtf8(message->prefix),
                        redactedAddressesInText(QString::fromUtf8(message->text).trimmed()));
        break;
    }
    default:
        break;
    }
}

void MpvPlayerEngine::handlePropertyChange(Observed property, const void *data, int format)
{
    const bool available = format != MPV_FORMAT_NONE && data;
    auto flag = [&] {
        return available && *static_cast<const int *>(data) != 0;
    };
    auto number = [&](double fallback) {
        return available ? *static_cast<const double *>(data) : fallback;
    };
    auto integer = [&] {
        return available ? *static_cast<const std::int64_t *>(data) : std::int64_t{0};
    };

    switch (property) {
    case Observed::pause:
        if (pendingPauseWrites_ == 0) {
            pauseRequested_ = flag();
        }
        return;
    case Observed::volume:
        if (pendingVolumeWrites_ == 0 && available) {
            volume_ = static_cast<float>(std::clamp(number(100.0) / 100.0, 0.0, 1.0));
        }
        return;
    case Observed::mute:
        if (pendingMuteWrites_ == 0) {
            muted_ = flag();
        }
        return;
    case Observed::speed:
        speed_ = number(1.0);
        return;
    case Observed::pausedForCache:
        pausedForCache_ = flag();
        return;
    case Observed::hardwareDecoder:
    case Observed::videoCodec: {
        QString &value = property == Observed::hardwareDecoder ? hardwareDecoder_ : videoCodec_;
        const QString text = available ? QString::fromUtf8(*static_cast<char *const *>(data)) : QString();
        if (text == value)
            return;
        value = text;
        // mpv settles both once a video decoder has opened; between files one may lag the other.
        if (!hardwareDecoder_.isEmpty() && !videoCodec_.isEmpty())
            emit videoDecoderChanged();
        return;
    }
    default:
        break;
    }

    // The rest describes the item; until mpv has started the current one it describes the last.
    if (awaitingStart_) {
        return;
    }
    switch (property) {
    case Observed::timePos:
        timePosSeconds_ = number(0.0);
        break;
    case Observed::duration:
        durationSeconds_ = number(std::nan(""));
        applyCacheLimits();
        break;
    case Observed::coreIdle:
        coreIdle_ = flag();
        break;
    case Observed::idleActive:
        idleActive_ = flag();
        break;
    case Observed::eofReached:
        eofReached_ = flag();
        // With keep-open an item whose data cannot be read (an MP4 with its index at the end, from a
        // server that cannot seek) reaches its end without a picture or a sound ever decoded, and
        // would stay there silently. mpv without keep-open ends such an item with this error.
        if (eofReached_ && !awaitingStart_ && !itemDecodedMedia_) {
            failCurrentItem(mpvErrorText(MPV_ERROR_NOTHING_TO_PLAY));
        } else if (eofReached_ && !awaitingStart_ && playedLive_) {
            // A live stream has no end of its own: the feed stopped.
            failCurrentItem(QStringLiteral("the stream ended"));
        }
        break;
    case Observed::displayWidth:
        displayWidth_ = integer();
        itemDecodedMedia_ = itemDecodedMedia_ || displayWidth_ > 0;
        break;
    case Observed::audioSampleRate:
        itemDecodedMedia_ = itemDecodedMedia_ || integer() > 0;
        break;
    case Observed::displayHeight:
        displayHeight_ = integer();
        break;
    case Observed::seekable:
        seekable_ = flag();
        applyCacheLimits();
        break;
    case Observed::viaNetwork:
        viaNetwork_ = flag();
        applyCacheLimits();
        break;
    case Observed::fileFormat:
        fileFormat_ = available ? QString::fromUtf8(*static_cast<char *const *>(data)) : QString();
        applyCacheLimits();
        break;
    default:
        break;
    }
    playedLive_ = playedLive_ || (itemDecodedMedia_ && isUnbounded());
    presentationSize_ = displayWidth_ > 0 && displayHeight_ > 0
                            ? QSize(static_cast<int>(displayWidth_), static_cast<int>(displayHeight_))
                            : QSize();
}

void MpvPlayerEngine::setRenderContextReady(bool ready)
{
    renderContextReady_ = ready;
    if (ready && loadPending_) {
        loadCurrentItem();
    }
}

void MpvPlayerEngine::resetItemState()
{
    timePosSeconds_ = 0;
    durationSeconds_ = std::nan("");
    displayWidth_ = 0;
    displayHeight_ = 0;
    presentationSize_ = QSize();
    pausedForCache_ = false;
    eofReached_ = false;
    itemDecodedMedia_ = false;
    startedEntryId_ = -1;
    itemFailed_ = false;
    playedLive_ = false;
    seekable_ = false;
    viaNetwork_ = false;
    fileFormat_.clear();
    applyCacheLimits();
}

bool MpvPlayerEngine::isUnbounded() const
{
    // A live stream (an HLS list without an end tag, a TS feed, ...) arrives over the network and
    // mpv cannot seek in it; the "duration" mpv reports for it is only the part seen so far. A file
    // from a server that does not answer range requests cannot be sought either, but its header
    // declares its length.
    return hasItem_ && viaNetwork_ && !seekable_ && !declaresItsLength();
}

// Containers whose header carries the length of the whole file (an MP4 with its index in front,
// a Matroska or WebM file): a finite duration read from them is the file's, not a window's.
bool MpvPlayerEngine::declaresItsLength() const
{
    static const QStringList fileContainers{QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"),
                                            QStringLiteral("matroska,webm")};
    return std::isfinite(durationSeconds_) && durationSeconds_ > 0 && fileContainers.contains(fileFormat_);
}

void MpvPlayerEngine::applyCacheLimits()
{
    // mpv's default cache holds up to 200 MiB of a stream; for a channel left on all day that is
    // memory spent on video already played. A live stream keeps about half a minute ahead and a
    // quarter of a minute behind at 5 Mbit/s, so a short jump back still works.
    const bool live = isUnbounded();
    if (live == liveCacheLimits_) {
        return;
    }
    liveCacheLimits_ = live;
    mpv_set_property_string(handle_, "demuxer-max-bytes", live ? liveForwardCache : defaultForwardCache);
    mpv_set_property_string(handle_, "demuxer-max-back-bytes", live ? liveBackCache : defaultBackCache);
}

void MpvPlayerEngine::failCurrentItem(const QString &reason)
{
    if (!hasItem_ || itemFailed_) {
        return;
    }
    itemFailed_ = true;
    idleActive_ = true;
    coreIdle_ = true;
    // A live stream that played may be opened again; anything else will not play.
    if (playedLive_) {
        emit liveItemInterrupted(reason);
    } else {
        emit itemFailed(reason);
    }
}

MediaDuration MpvPlayerEngine::itemDuration() const
{
    if (isUnbounded()) {
        return MediaDuration(std::numeric_limits<double>::infinity());
    }
    return MediaDuration(durationSeconds_);
}

void MpvPlayerEngine::load(const QUrl &address, const ItemRequestHeaders &headers)
{
    hasItem_ = true;
    ++itemId_;
    itemAddress_ = address;
    itemHeaders_ = headers;
    resetItemState();
    // Loading: not idle, not advancing yet.
    idleActive_ = false;
    coreIdle_ = true;
    awaitingStart_ = true;
    loadPending_ = true;
    if (options_.videoOutput == VideoOutput::none || renderContextReady_) {
        loadCurrentItem();
    }
    publishDerivedState();
    emit currentItemIdChanged();
}

void MpvPlayerEngine::loadCurrentItem()
{
    loadPending_ = false;
    if (itemAddress_.isLocalFile()) {
        // mpv would wait for ever on a pipe and read a folder as a list of its files.
        if (const std::optional<QString> problem = localMediaProblem(itemAddress_.toLocalFile())) {
            awaitingStart_ = false;
            QMetaObject::invokeMethod(
                this,
                [this, itemId = itemId_, reason = *problem] {
                    if (hasItem_ && itemId_ == itemId) {
                        failCurrentItem(reason);
                        publishDerivedState();
                    }
                },
                Qt::QueuedConnection);
            return;
        }
    }
    // Local files go by path, so mpv never reads a file address as anything else.
    const QByteArray target =
        itemAddress_.isLocalFile() ? itemAddress_.toLocalFile().toUtf8() : itemAddress_.toEncoded();
    // mpv resets options given with the file when the file ends, so the next item goes without them.
    const QByteArray options = requestHeaderOptions(itemHeaders_);
    const char *command[] = {"loadfile", target.constData(), "replace", options.constData(), nullptr};
    mpv_command_async(handle_, static_cast<std::uint64_t>(Observed::loadCommand), command);
}

void MpvPlayerEngine::unload()
{
    const bool hadItem = hasItem_;
    hasItem_ = false;
    itemAddress_ = QUrl();
    loadPending_ = false;
    resetItemState();
    idleActive_ = true;
    coreIdle_ = true;
    // Reports of the unloaded item may still be queued; nothing describes an item until the next.
    awaitingStart_ = true;
    const char *command[] = {"stop", nullptr};
    mpv_command_async(handle_, 0, command);
    publishDerivedState();
    if (hadItem) {
        emit currentItemIdChanged();
    }
}

void MpvPlayerEngine::setFlagProperty(Observed property, const char *name, bool value)
{
    int flag = value ? 1 : 0;
    mpv_set_property_async(handle_, static_cast<std::uint64_t>(property), name, MPV_FORMAT_FLAG, &flag);
}

void MpvPlayerEngine::setDoubleProperty(Observed property, const char *name, double value)
{
    mpv_set_property_async(handle_, static_cast<std::uint64_t>(property), name, MPV_FORMAT_DOUBLE, &value);
}

void MpvPlayerEngine::play()
{
    // An item that played to its end stays loaded at its last picture; playing it again starts
    // it from the beginning.
    if (hasItem_ && eofReached_) {
        eofReached_ = false;
        seek(MediaTime{});
    }
    pauseRequested_ = false;
    ++pendingPauseWrites_;
    setFlagProperty(Observed::pause, "pause", false);
    publishDerivedState();
}

void MpvPlayerEngine::pause()
{
    pauseRequested_ = true;
    ++pendingPauseWrites_;
    setFlagProperty(Observed::pause, "pause", true);
    publishDerivedState();
}

double MpvPlayerEngine::rate() const
{
    if (!hasItem_ || pauseRequested_ || idleActive_ || eofReached_) {
        return 0;
    }
    return speed_;
}

PlayerEngine::PlaybackState MpvPlayerEngine::playbackState() const
{
    if (rate() <= 0) {
        return PlaybackState::paused;
    }
    if (pausedForCache_ || coreIdle_) {
        return PlaybackState::stalled;
    }
    return PlaybackState::playing;
}

bool MpvPlayerEngine::isPlaybackLikelyToKeepUp() const
{
    return hasItem_ && !pausedForCache_ && !coreIdle_;
}

void MpvPlayerEngine::setVolume(float volume)
{
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    ++pendingVolumeWrites_;
    // mpv's volume is a percentage.
    setDoubleProperty(Observed::volume, "volume", static_cast<double>(volume_) * 100.0);
}

void MpvPlayerEngine::setMuted(bool muted)
{
    muted_ = muted;
    ++pendingMuteWrites_;
    setFlagProperty(Observed::mute, "mute", muted);
}

void MpvPlayerEngine::seek(MediaTime target)
{
    if (!hasItem_) {
        return;
    }
    const std::string seconds = shortestDecimalText(target.seconds());
    const char *command[] = {"seek", seconds.c_str(), "absolute+exact", nullptr};
    mpv_command_async(handle_, 0, command);
}

std::optional<VideoFrame> MpvPlayerEngine::copyCurrentFrame()
{
    if (!hasItem_ || presentationSize_.isEmpty()) {
        return std::nullopt;
    }
    return screenshot(handle_, timePosSeconds_);
}

void MpvPlayerEngine::requestCurrentFrame()
{
    if (frameRequestItemId_ != 0) {
        return;
    }
    if (!hasItem_ || presentationSize_.isEmpty() || !frameCopier_->client) {
        // Nothing to copy: answer on the next turn, as a copy would.
        QMetaObject::invokeMethod(
            this, [this] { emit currentFrameCopied(VideoFrame{}); }, Qt::QueuedConnection);
        return;
    }
    frameRequestItemId_ = itemId_;
    // mpv converts the picture and the worker copies it out: the main thread waits for neither.
    QThreadPool::globalInstance()->start([copier = frameCopier_, itemId = itemId_,
                                          frameTime = timePosSeconds_] {
        std::optional<VideoFrame> frame = screenshot(copier->client, frameTime);
        const std::lock_guard lock(copier->mutex);
        if (MpvPlayerEngine *owner = copier->owner) {
            QMetaObject::invokeMethod(
                owner, [owner, itemId, frame = std::move(frame)] { owner->handleFrameCopied(itemId, frame); },
                Qt::QueuedConnection);
        }
    });
}

void MpvPlayerEngine::handleFrameCopied(std::uint64_t itemId, const std::optional<VideoFrame> &frame)
{
    frameRequestItemId_ = 0;
    // A picture of an item that is no longer current is none of the caller's business.
    const bool isSameItem = hasItem_ && itemId == itemId_;
    emit currentFrameCopied(isSameItem && frame ? *frame : VideoFrame{});
}

void MpvPlayerEngine::publishDerivedState()
{
    const PlaybackState status = playbackState();
    const bool bufferEmpty = isPlaybackBufferEmpty();
    const bool likelyToKeepUp = isPlaybackLikelyToKeepUp();
    if (status != publishedStatus_) {
        publishedStatus_ = status;
        emit playbackStateChanged();
    }
    if (bufferEmpty != publishedBufferEmpty_) {
        publishedBufferEmpty_ = bufferEmpty;
        emit playbackBufferEmptyChanged();
    }
    if (likelyToKeepUp != publishedLikelyToKeepUp_) {
        publishedLikelyToKeepUp_ = likelyToKeepUp;
        emit playbackLikelyToKeepUpChanged();
    }
    if (presentationSize_ != publishedPresentationSize_) {
        publishedPresentationSize_ = presentationSize_;
        emit itemPresentationSizeChanged();
    }
}
