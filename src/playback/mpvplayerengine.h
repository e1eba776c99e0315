#pragma once

#include "playerengine.h"
#include "videodecoderthreads.h"

#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>

struct mpv_handle;
struct mpv_event;

// The player of the product, on libmpv's client API.
//
// mpv runs on its own threads; this adapter mirrors the properties the callers need in members that
// change only on the main thread, when the queued wakeup drains mpv's events. Commands are sent
// asynchronously, so no call waits for the player core (except copyCurrentFrame()). Setters update
// the mirrored state at once; reports of mpv that predate a pending change are ignored.
//
// mpv never reads a user configuration, scripts, key bindings or download hooks here, and playlists
// that mpv itself opens from the network cannot reach local files or other protocols.
class MpvPlayerEngine final : public PlayerEngine {
    Q_OBJECT

public:
    enum class VideoOutput {
        renderApi, // vo=libmpv: pictures are drawn by a render context made on handle()
        none,      // vo=null: decode video without showing it (headless use)
    };
    Q_ENUM(VideoOutput)
    enum class AudioOutput {
        system, // the platform's default audio output
        none,   // ao=null
    };
    Q_ENUM(AudioOutput)
    enum class HardwareDecoding {
        automaticSafe, // hwdec=auto-safe
        none,          // hwdec=no
    };
    Q_ENUM(HardwareDecoding)

    struct Options {
        VideoOutput videoOutput = VideoOutput::renderApi;
        AudioOutput audioOutput = AudioOutput::system;
        HardwareDecoding hardwareDecoding = HardwareDecoding::automaticSafe;
        // mpv log level forwarded through logMessage() ("error", "warn", "info", ...); empty: none.
        QString logLevel;
    };

    // Creates and initialises the player core. Sets LC_NUMERIC to "C" first, which libmpv needs
    // (call after the application object, which resets the locale). On failure returns nothing and,
    // when `errorText` is given, stores mpv's description of the failure there.
    static std::unique_ptr<MpvPlayerEngine> create(const Options &options, QString *errorText = nullptr);

    // Sets, on a core not yet initialised, the options every player of ours runs with: nothing from
    // the user's mpv set-up, no scripts or download helpers, no input handling of its own, no
    // playlist from the network that reaches local files. Returns 0, or mpv's error code with the
    // rejected option's name in `rejected`.
    static int setRequiredOptions(mpv_handle *handle, const char **rejected = nullptr);

    // Terminates the player core. Every render context made on handle() must have been freed
    // before (mpv_render_context_free); the core is undefined afterwards.
    ~MpvPlayerEngine() override;

    // The client handle, for the video item that makes the render context on it. Rules of libmpv's
    // render API: create the context on the render thread (with its OpenGL context current), drive
    // it only from there, never call other libmpv functions from the render thread while holding
    // a lock the main thread waits for, and free it before this engine is destroyed. The handle
    // stays owned by the engine; never destroy it.
    mpv_handle *handle() const { return handle_; }

    // With VideoOutput::renderApi, mpv can open video only once a render context exists, so loading
    // the current item waits until this is set to true (main thread, after the render thread made
    // the context). Setting it to false before the context is freed makes later items wait again.
    // Without the render API it has no effect.
    void setRenderContextReady(bool ready) override;
    mpv_handle *renderHandle() const override { return handle_; }
    std::uint64_t currentItemId() const override { return hasItem_ ? itemId_ : 0; }

    void load(const QUrl &address, const ItemRequestHeaders &headers = {}) override;
    void unload() override;
    bool hasCurrentItem() const override { return hasItem_; }
    QUrl currentItemAddress() const override { return itemAddress_; }
    void play() override;
    void pause() override;
    double rate() const override;
    PlaybackState playbackState() const override;
    void setVolume(float volume) override;
    float volume() const override { return volume_; }
    void setMuted(bool muted) override;
    bool isMuted() const override { return muted_; }
    void seek(MediaTime target) override;
    MediaDuration currentTime() const override { return MediaDuration(timePosSeconds_); }
    MediaDuration itemDuration() const override;
    QSize itemPresentationSize() const override { return presentationSize_; }
    bool isPlaybackBufferEmpty() const override { return hasItem_ && pausedForCache_; }
    bool isPlaybackLikelyToKeepUp() const override;
    std::optional<VideoFrame> copyCurrentFrame() override;
    // mpv converts the picture and a worker thread copies it out; the main thread only passes it on.
    void requestCurrentFrame() override;

    // The video decoder in use, as mpv names it: `hardwareDecoder()` is mpv's `hwdec-current` ("no"
    // when decoding in software, else the hardware interface, such as "vaapi" or "nvdec"),
    // `videoCodec()` its `video-format` ("h264"). Both empty until a video decoder has opened.
    QString hardwareDecoder() const { return hardwareDecoder_; }
    QString videoCodec() const { return videoCodec_; }

signals:
    // A message of mpv's log at or above Options::logLevel.
    void logMessage(const QString &level, const QString &prefix, const QString &text);
    // A video decoder opened, or another took over (both names above are known).
    void videoDecoderChanged();

private:
    enum class Observed : std::uint64_t;

    MpvPlayerEngine(mpv_handle *handle, const Options &options);

    static void wakeUp(void *engine);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void handlePropertyChange(Observed property, const void *data, int format);
    void loadCurrentItem();
    void setFlagProperty(Observed property, const char *name, bool value);
    void setDoubleProperty(Observed property, const char *name, double value);
    void resetItemState();
    // Ends the current item: liveItemInterrupted() for a live stream that played, else itemFailed().
    void failCurrentItem(const QString &reason);
    bool isUnbounded() const;
    bool declaresItsLength() const;
    void applyCacheLimits();
    void publishDerivedState();
    void handleFrameCopied(std::uint64_t itemId, const std::optional<VideoFrame> &frame);

    mpv_handle *handle_ = nullptr;
    Options options_;
    QString hardwareDecoder_;
    QString videoCodec_;
    QTimer tickTimer_;
    std::atomic<bool> drainQueued_ = false;

    bool renderContextReady_ = false;
    bool loadPending_ = false;
    bool hasItem_ = false;
    QUrl itemAddress_;
    ItemRequestHeaders itemHeaders_;
    std::uint64_t itemId_ = 0;
    // The item of the frame copy under way (0: none).
    std::uint64_t frameRequestItemId_ = 0;
    struct FrameCopier;
    std::shared_ptr<FrameCopier> frameCopier_;
    std::unique_ptr<VideoDecoderThreads> decoderThreads_;
    // Between a loadfile and mpv's start of that file, reports still describe the previous item.
    bool awaitingStart_ = false;
    // mpv's playlist entry of the current item once started; its end is the current item's end.
    std::int64_t startedEntryId_ = -1;
    bool itemFailed_ = false;
    // Whether the current item has played as a live stream (unbounded, media decoded): its end is an
    // interruption, not the end of the item.
    bool playedLive_ = false;

    // Mirrored state.
    bool pauseRequested_ = false;
    int pendingPauseWrites_ = 0;
    float volume_ = 1.0f;
    int pendingVolumeWrites_ = 0;
    bool muted_ = false;
    int pendingMuteWrites_ = 0;
    double speed_ = 1.0;
    bool coreIdle_ = true;
    bool idleActive_ = true;
    bool eofReached_ = false;
    // Whether the current item has given a picture or a sound (their parameters became known).
    bool itemDecodedMedia_ = false;
    bool pausedForCache_ = false;
    double timePosSeconds_ = 0;
    double durationSeconds_ = std::nan("");
    bool seekable_ = false;
    bool viaNetwork_ = false;
    // mpv's name of the container ("mov,mp4,m4a,3gp,3g2,mj2", "hls", "mpegts", ...).
    QString fileFormat_;
    // Whether the demuxer cache is set to the live stream's limits.
    bool liveCacheLimits_ = false;
    std::int64_t displayWidth_ = 0;
    std::int64_t displayHeight_ = 0;
    QSize presentationSize_;
    QSize publishedPresentationSize_;

    // Last values announced through the change signals.
    PlaybackState publishedStatus_ = PlaybackState::paused;
    bool publishedBufferEmpty_ = false;
    bool publishedLikelyToKeepUp_ = false;
};
