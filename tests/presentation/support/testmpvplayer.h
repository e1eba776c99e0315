#pragma once

#include "playervideosource.h"

#include <QSize>
#include <QString>

#include <cstdint>

struct mpv_handle;

// A headless mpv core for tests and benchmarks (video through the render API only, no audio device,
// no configuration files), publishing its loaded item and picture size the way the engine adapter does.
class TestMpvPlayer : public PlayerVideoSource {
    Q_OBJECT

public:
    // `extraOptions` are name=value pairs set before the core starts.
    explicit TestMpvPlayer(const QStringList &extraOptions = {}, QObject *parent = nullptr);
    ~TestMpvPlayer() override;

    mpv_handle *mpvHandle() const override { return handle_; }
    std::uint64_t currentItemId() const override { return currentItemId_; }
    QSizeF presentationSize() const override { return presentationSize_; }
    // Loading does not wait for the render context here: the tests wait for the picture first.
    void setRenderContextReady(bool isReady) override { isRenderContextReady_ = isReady; }
    bool isRenderContextReady() const { return isRenderContextReady_; }

    // Loads `path`, paused on its first frame when `paused`.
    void load(const QString &path, bool paused);
    // Unloads the current item.
    void stop();
    double timePositionSeconds() const { return timePositionSeconds_; }
    bool isEndOfFile() const { return isEndOfFile_; }

private:
    void drainEvents();

    mpv_handle *handle_ = nullptr;
    std::uint64_t currentItemId_ = 0;
    std::uint64_t nextItemId_ = 1;
    QSizeF presentationSize_;
    double timePositionSeconds_ = 0;
    bool isEndOfFile_ = false;
    bool isRenderContextReady_ = false;
};

// Writes an H.264 test video made by ffmpeg's lavfi filter graph `filter` (for example two colour
// sources stacked side by side into [out0]) to `path`.
// Returns false when ffmpeg fails.
bool generateTestVideo(const QString &path, const QString &filter, double durationSeconds,
                       int framesPerSecond);

// A real photograph with a face (python3-skimage's astronaut), Debian's path.
inline constexpr const char *facePhotographPath = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

// Writes an H.264 video at 30 frames per second of the face photograph, scaled to a square of
// `photoSide` pixels and centred vertically on a green (0x00C800) canvas of `canvasSize`: at the canvas's
// left edge for `sideSeconds`, then at its right edge for as long, and so on for `durationSeconds`.
// Returns false when ffmpeg fails (its message then goes to `errorText`).
bool generateMovingFaceVideo(const QString &path, QSize canvasSize, int photoSide, double sideSeconds,
                             double durationSeconds, QString *errorText = nullptr);
