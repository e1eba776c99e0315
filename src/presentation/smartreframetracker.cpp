/*
 * Turns player pictures into face boxes through a loop of three states: a tick requests a copy,
 * the copy's arrival starts a detection on the thread pool, and the queued answer makes the
 * tracker idle again. A generation number travels with each request, so an answer that was
 * discarded meanwhile is recognised and not reported. Worker and tracker meet in a shared block
 * that outlives whichever goes first. The free functions turn the boxes into a pan and smooth its
 * movement.
 */
#include "smartreframetracker.h"

#include "playerengine.h"

#include <QThreadPool>

#include <algorithm>
#include <ctime>
#include <mutex>

QList<QRectF> facesByArea(QList<QRectF> faces)
{
    std::stable_sort(faces.begin(), faces.end(), [](const QRectF &first, const QRectF &second) {
        return first.width() * first.height() > second.width() * second.height();
    });
    return faces;
}

double smartReframeTarget(const QList<QRectF> &facesLargestFirst)
{
    if (facesLargestFirst.isEmpty())
        return 0;
    const double centre = facesLargestFirst.first().center().x();
    // A centre at 0.25 gives 2 × 0.25 = 0.5; a box reaching past the picture, with its centre at
    // 1.1, would give −1.2 and is held at −1.
    return std::clamp(2 * (0.5 - centre), -1.0, 1.0);
}

double smartReframeStep(double pan, double target)
{
    // From 0 toward 1 the pan goes to 0.35, then 0.5775: steps shrink as the target nears.
    return pan + (target - pan) * smartReframeSmoothingFactor;
}

// What the worker shares with the tracker: the detector, used by one detection at a time, and the
// way back to the tracker, cleared under the lock when the tracker goes.
struct SmartReframeTracker::Shared {
    std::mutex mutex;
    SmartReframeTracker *owner = nullptr;
    std::unique_ptr<FaceDetector> detector;
};

namespace {

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

SmartReframeTracker::SmartReframeTracker(std::unique_ptr<FaceDetector> detector, QObject *parent)
    : QObject(parent)
    , shared_(std::make_shared<Shared>())
{
    shared_->owner = this;
    shared_->detector = std::move(detector);
}

SmartReframeTracker::~SmartReframeTracker()
{
    // The worker posts its answer under this same lock: it either posts before the owner is
    // cleared, and Qt drops the event with the object, or finds null and posts nothing.
    const std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
}

void SmartReframeTracker::analyseNewestPicture(PlayerEngine *engine, std::uint64_t itemId)
{
    // An engine that went away while copying never answers.
    if (state_ == State::copying && !copyingEngine_)
        state_ = State::idle;
    if (!engine || itemId == 0 || isBusy())
        return;
    const double timeSeconds = engine->currentTime().count();
    if (itemId == lastItemId_ && timeSeconds == lastFrameTimeSeconds_)
        return;
    pendingItemId_ = itemId;
    state_ = State::copying;
    pendingGeneration_ = generation_;
    copyingEngine_ = engine;
    connect(engine, &PlayerEngine::currentFrameCopied, this, &SmartReframeTracker::takeFrame,
            Qt::SingleShotConnection);
    engine->requestCurrentFrame();
}

void SmartReframeTracker::discardPending()
{
    // The state stays as it is: takeFrame() or finishDetection() sees the older number and ends
    // the round.
    ++generation_;
}

void SmartReframeTracker::takeFrame(const VideoFrame &frame)
{
    copyingEngine_ = nullptr;
    if (frame.image.isNull()) {
        state_ = State::idle;
        return;
    }
    // A null copy has returned before this point, so the next tick may ask for the same picture
    // again.
    lastItemId_ = pendingItemId_;
    lastFrameTimeSeconds_ = frame.itemTimeSeconds;
    if (pendingGeneration_ != generation_) {
        state_ = State::idle;
        return;
    }
    state_ = State::detecting;
    // The lambda holds its own reference to the shared block, which keeps the detector alive if
    // the tracker is destroyed. Detection runs outside the lock, so the destructor need not wait
    // for it; the detecting state keeps a second one from starting.
    QThreadPool::globalInstance()->start(
        [shared = shared_, image = frame.image, generation = pendingGeneration_] {
            const double startCpuSeconds = threadCpuSeconds();
            QList<QRectF> faces;
            try {
                faces = shared->detector ? shared->detector->detectFaces(image) : QList<QRectF>();
            } catch (...) {
                // A detection that fails sees no faces.
                faces.clear();
            }
            const double cpuSeconds = threadCpuSeconds() - startCpuSeconds;
            const std::lock_guard lock(shared->mutex);
            if (SmartReframeTracker *owner = shared->owner) {
                QMetaObject::invokeMethod(
                    owner,
                    [owner, generation, faces = std::move(faces), cpuSeconds] {
                        owner->finishDetection(generation, faces, cpuSeconds);
                    },
                    Qt::QueuedConnection);
            }
        });
}

void SmartReframeTracker::finishDetection(std::uint64_t generation, const QList<QRectF> &faces,
                                          double cpuSeconds)
{
    // Idle before the signal, so that a slot connected to it can start the next tick.
    state_ = State::idle;
    lastDetectionCpuSeconds_ = cpuSeconds;
    if (generation == generation_)
        emit facesDetected(facesByArea(faces));
}
