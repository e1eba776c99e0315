#pragma once

#include "facedetector.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <memory>

class PlayerEngine;
struct VideoFrame;

// Period of the face-tracking tick in `smart`.
inline constexpr std::chrono::milliseconds smartReframeTickInterval{450};
// Fraction of the remaining distance to the face target that one tick covers.
inline constexpr double smartReframeSmoothingFactor = 0.35;

// The faces ordered by the area of their boxes, largest first; faces of equal area keep their order.
QList<QRectF> facesByArea(QList<QRectF> faces);
// The pan aimed at the first face (0 without faces): 2 × (0.5 − m) for the face's horizontal
// centre m (0 at the picture's left edge, 1 at its right), clamped to [−1, +1]. A face left of the
// centre gives a positive pan, which shows more of the picture's left part. The mapping is linear over
// the whole picture, so in a wide picture it moves the column toward the face without quite centring
// it: a face near the picture's edge ends up near the column's edge.
double smartReframeTarget(const QList<QRectF> &facesLargestFirst);
// One tick's move of `pan` toward `target`.
double smartReframeStep(double pan, double target);

// Copies the newest picture of the player and finds its faces away from the main thread.
//
// On each tick the main thread only asks the engine for a copy of a new picture and, later, hands the
// detector's answer on; the conversion and the detection run elsewhere (the engine's core, one worker
// thread). At most one picture is under way at a time: a tick that comes while the previous one is
// still copying or detecting does nothing, so answers arrive in the order of their ticks and never
// pile up. A picture is copied only when it is new: another item, or the item's time moved since the
// last copy (a paused picture is not analysed again).
//
// Main thread only, except the detector, which runs on the worker. Destroying the tracker does not
// wait for a detection under way; its answer is dropped.
class SmartReframeTracker : public QObject {
    Q_OBJECT

public:
    explicit SmartReframeTracker(std::unique_ptr<FaceDetector> detector, QObject *parent = nullptr);
    ~SmartReframeTracker() override;

    // One tick on the player `engine` showing item `itemId` (0: none). Does nothing without an engine
    // or an item, while busy, or when the picture is the one copied last.
    void analyseNewestPicture(PlayerEngine *engine, std::uint64_t itemId);
    // Forgets the picture under way: its answer is dropped when it comes (the view left `smart`). The
    // tracker stays busy until then, so a new start does not run two detections at once.
    void discardPending();
    // A picture is being copied or its faces detected.
    bool isBusy() const { return state_ != State::idle; }

    // Time the worker's thread spent on the last detection, in CPU seconds (for measurements).
    double lastDetectionCpuSeconds() const { return lastDetectionCpuSeconds_; }

signals:
    // The faces of the picture of the last tick, largest first (none when the picture had none or
    // the detection failed).
    void facesDetected(const QList<QRectF> &facesLargestFirst);

private:
    enum class State { idle, copying, detecting };
    struct Shared;

    void takeFrame(const VideoFrame &frame);
    void finishDetection(std::uint64_t generation, const QList<QRectF> &faces, double cpuSeconds);

    std::shared_ptr<Shared> shared_;
    State state_ = State::idle;
    std::uint64_t generation_ = 0;
    std::uint64_t pendingGeneration_ = 0;
    QPointer<PlayerEngine> copyingEngine_;
    std::uint64_t pendingItemId_ = 0;
    // The picture copied last.
    std::uint64_t lastItemId_ = 0;
    double lastFrameTimeSeconds_ = 0;
    double lastDetectionCpuSeconds_ = 0;
};
