#pragma once

#include "captureservice.h"

#include <QSize>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

class CaptureQueue;

// Writes the picture and the sound of one recording into an MP4 file: H.264 High (libx264) at
// max(width × height × 6, 4 Mbit/s) with a key frame at least every 60 frames, and AAC stereo at
// 48 kHz and 192 kbit/s. The file is fragmented (a fragment per key frame, so at most about two
// seconds apart), so a recording cut short by a crash, a kill or a full disk stays playable up to
// its last complete fragment; finishing adds the random-access index that lets players seek at once.
//
// The file's timeline starts at the first picture: sound offered before it is dropped, and a gap
// in the sound (the sound server's first block comes late) is filled with silence. Offering never
// waits on the encoders: they run on the writer's own thread. An offered picture is converted at
// once, on the offering thread, into what the encoder takes (I420 at the file's size, which the
// encoder reads without a further copy), so the capture's buffer goes back to it at once; a picture
// offered while too many are still waiting to be encoded is dropped instead of queued.
//
// Threads: create() on the main thread; offer() and finish() on the recorder's serial capture
// queue, never at the same time. The completion of finish() and the failure handler run on the
// writer's encoder thread. Destroying an unfinished writer stops encoding and closes the file as
// far as it was written.
class PlayerCaptureWriter {
public:
    // The file's URL on success, else the description of what failed.
    using Result = std::variant<QUrl, QString>;

    enum class Status { writing, completed, failed, cancelled };

    struct Counts {
        std::int64_t framesOffered = 0;
        std::int64_t framesWritten = 0;
        std::int64_t framesDropped = 0; // offered while the encoder was busy, or not writing
    };

    static constexpr int keyFrameIntervalFrames = 60;
    static constexpr int expectedFrameRate = 30;
    static constexpr int audioSampleRate = 48000;
    static constexpr int audioChannelCount = 2;
    static constexpr std::int64_t audioBitRate = 192000;
    // Pictures waiting for the encoder beyond which offered pictures are dropped.
    static constexpr int pendingFrameLimit = 5;
    // The same for blocks of sound (each a few milliseconds long).
    static constexpr int pendingSoundBlockLimit = 100;

    // The average video bit rate for a picture of `size`: width × height × 6, at least 4 Mbit/s.
    static std::int64_t videoBitRate(QSize size);

    // Opens `outputURL` (a local file; one already there is replaced) for pictures of `size`
    // pixels (even sides). Fails with the description of what went wrong.
    static std::variant<std::unique_ptr<PlayerCaptureWriter>, QString> create(const QUrl &outputURL,
                                                                              QSize size);

    ~PlayerCaptureWriter();
    PlayerCaptureWriter(const PlayerCaptureWriter &) = delete;
    PlayerCaptureWriter &operator=(const PlayerCaptureWriter &) = delete;

    // Called once, on the encoder thread, when writing fails while samples are still coming (a full
    // disk): the owner should stop and finish, which reports the failure. Set before offering.
    void setFailureHandler(std::function<void(const QString &description)> handler);

    // Takes one sample under the rules above.
    void offer(const CaptureSample &sample);
    // Ends the file. Without any picture offered, writing is cancelled, the file removed and the
    // result is the description of noFramesCaptured. Call once.
    void finish(std::function<void(Result)> completion);

    QUrl outputURL() const { return outputURL_; }
    QSize size() const { return size_; }
    bool isSessionStarted() const { return sessionStarted_; }
    Status status() const { return status_.load(); }
    Counts counts() const;

private:
    struct Encoder;

    PlayerCaptureWriter(const QUrl &outputURL, QSize size);
    void offerScreen(const CaptureSample &sample);
    void offerAudio(const CaptureSample &sample);
    // On the encoder thread: writing has failed; tells the owner once.
    void writingFailed();
    // On the offering thread: a buffer for one picture's planes that the encoder no longer holds, or
    // null when all are waiting for it.
    std::shared_ptr<std::vector<std::uint8_t>> freePlanes();
    // On the offering thread: the sample's BGRA picture as I420 of the file's size.
    void convert(const CaptureSample &sample, std::vector<std::uint8_t> &planes);

    QUrl outputURL_;
    QSize size_;
    bool sessionStarted_ = false;
    std::chrono::nanoseconds sessionStart_{0};
    std::atomic<Status> status_{Status::writing};
    std::atomic<int> pendingFrames_{0};
    std::atomic<int> pendingSoundBlocks_{0};
    std::atomic<std::int64_t> framesOffered_{0};
    std::atomic<std::int64_t> framesDropped_{0};
    // Touched only on the offering thread; the encoder holds a copy of a buffer while it is queued.
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> planePool_;
    std::vector<std::uint8_t> capturedPlanes_; // the picture at its captured size, before scaling
    std::unique_ptr<Encoder> encoder_;
    // Declared last: destroyed first, so no encoding work outlives the encoder state.
    std::unique_ptr<CaptureQueue> encoderQueue_;
};
