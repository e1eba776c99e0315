#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

struct mpv_handle;

// A point on the media timeline as a rational number of seconds, value / timescale.
struct MediaTime {
    // Positions handed to the player are expressed in 1/600 s, a multiple of every common frame rate.
    static constexpr std::int32_t defaultTimescale = 600;

    std::int64_t value = 0;
    std::int32_t timescale = defaultTimescale;

    // The nearest representable time; a non-finite value gives 0.
    static MediaTime fromSeconds(double seconds, std::int32_t timescale = defaultTimescale);
    double seconds() const { return static_cast<double>(value) / static_cast<double>(timescale); }

    friend bool operator==(const MediaTime &, const MediaTime &) = default;
};

// One decoded picture copied out of the player: 32-bit BGRA (QImage::Format_RGB32 on little-endian
// machines) and the item time at which it is shown.
struct VideoFrame {
    QImage image;
    double itemTimeSeconds = 0;
};

// One header line sent with every network request for one item, as the item's source asks (a user
// agent, a referrer). Names and values never hold a line end.
struct ItemRequestHeader {
    QByteArray name;
    QByteArray value;
    friend bool operator==(const ItemRequestHeader &, const ItemRequestHeader &) = default;
};
using ItemRequestHeaders = QList<ItemRequestHeader>;

// A length or position on the media timeline, in seconds.
using MediaDuration = std::chrono::duration<double>;

// The media player of the run, as the player model and the views see it.
//
// One instance lives for the whole run. It holds at most one current item, given by its address (a
// local file or a network stream). Items load lazily: opening never fails synchronously; an item that
// turns out to be unplayable is reported once through itemFailed().
//
// Thread: every member is called on the main thread and every signal is emitted there, whatever
// thread the underlying engine reports on.
class PlayerEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player model owns the engine")

public:
    enum class PlaybackState {
        paused,  // no item, or playback not requested
        stalled, // playback requested but waiting (loading, buffering)
        playing, // time advances
    };
    Q_ENUM(PlaybackState)

    // Interval of periodicTick().
    static constexpr std::chrono::milliseconds periodicTickInterval{250};

    using QObject::QObject;
    ~PlayerEngine() override;

    // Makes `address` the current item (replacing any other); hasCurrentItem() is true at once.
    // Playback state (paused or playing) carries over, as do volume and mute. `headers` go with this
    // item's requests only.
    virtual void load(const QUrl &address, const ItemRequestHeaders &headers = {}) = 0;
    // Unloads the current item; hasCurrentItem() is false at once.
    virtual void unload() = 0;
    virtual bool hasCurrentItem() const = 0;
    // Address of the current item; empty when there is none.
    virtual QUrl currentItemAddress() const = 0;

    // Requests playback or pause; rate() reflects the request at once. An item that has played to
    // its end stays at its last picture with rate 0; play() starts it again from the beginning.
    virtual void play() = 0;
    virtual void pause() = 0;
    // Requested playback speed: above 0 means playing (including while stalled), 0 means paused, no
    // item, or the item ended or failed.
    virtual double rate() const = 0;
    virtual PlaybackState playbackState() const = 0;

    // Volume from 0 to 1 (values outside are clamped) and mute, applied at once.
    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
    virtual void setMuted(bool muted) = 0;
    virtual bool isMuted() const = 0;

    // Seeks exactly (no tolerance before or after) to `target`. Ignored without a current item.
    virtual void seek(MediaTime target) = 0;
    // seek() to the nearest 1/600 s of `seconds`; for views (the control bar's position slider).
    Q_INVOKABLE void seekToSeconds(double seconds) { seek(MediaTime::fromSeconds(seconds)); }

    // Item time of the shown picture (0 before anything is shown).
    virtual MediaDuration currentTime() const = 0;
    // Length of the current item: NaN while unknown, infinite for a live or otherwise unbounded
    // stream (one whose end is not known in advance, however much of it is buffered).
    virtual MediaDuration itemDuration() const = 0;
    // Size of the item's picture in pixels, after aspect correction; empty until known and for items
    // without a picture.
    virtual QSize itemPresentationSize() const = 0;
    // True when playback has consumed all buffered data and waits for more.
    virtual bool isPlaybackBufferEmpty() const = 0;
    // True when the buffered data is expected to keep playback going.
    virtual bool isPlaybackLikelyToKeepUp() const = 0;

    // A copy of the picture currently shown, or nothing when there is none (no item, audio only,
    // not decoded yet). Costs a conversion of the whole picture (~15-20 ms at 720p): call it at the
    // pace of the analysis that needs it, never per frame. Callers tell a new frame by its time.
    virtual std::optional<VideoFrame> copyCurrentFrame() = 0;

    // --- Frame copies that do not hold up the main thread ---
    // Starts a copy of the picture currently shown and returns at once; currentFrameCopied() brings
    // the result on a later turn of the main thread's event loop (a null image when there is no
    // picture, or when the current item changed meanwhile). A request made while another is still
    // running is answered by that one. The default copies with copyCurrentFrame() and delivers it
    // on the next turn; an engine whose conversion is slow does it away from the main thread.
    virtual void requestCurrentFrame();

signals:
    // Emitted every periodicTickInterval with the current time, whether or not time advances.
    void periodicTick(MediaDuration currentTime);
    // The current item ended with an error and will not play; `reason` is the engine's own text
    // for it ("unrecognized file format"). The item stays current, idle, until the next load() or
    // unload().
    void itemFailed(const QString &reason);
    // The current item, a live stream that had started playing, ended or failed (the server went
    // away, the connection broke, the feed ended); `reason` is the engine's text for it. Sent instead
    // of itemFailed(), so the caller may open the address again. The item stays current, idle.
    void liveItemInterrupted(const QString &reason);
    void playbackStateChanged();
    void playbackBufferEmptyChanged();
    void playbackLikelyToKeepUpChanged();
    // The answer to requestCurrentFrame().
    void currentFrameCopied(const VideoFrame &frame);

    // ---- The picture: what the display view draws (copyCurrentFrame() above copies it) ----
public:
    // The mpv core whose picture the display view draws through a render context it makes on it (see
    // PlayerVideoItem for the render thread's rules); null for an engine that shows no picture. The
    // engine keeps owning the core, which outlives every render context made on it.
    virtual mpv_handle *renderHandle() const = 0;
    // Told by the display view whether its render context for renderHandle() exists. mpv can open
    // video only once one does, so an engine that draws through one loads items only while it does.
    virtual void setRenderContextReady(bool ready) = 0;
    // Identifies the current item for the views: a new number for every item made current (a reload
    // of the same address included), 0 while there is none.
    virtual std::uint64_t currentItemId() const = 0;

signals:
    void currentItemIdChanged();
    void itemPresentationSizeChanged();

private:
    bool isFrameRequestPending_ = false;
};
