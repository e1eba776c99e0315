#pragma once

#include "facedetector.h"

#include <memory>

class FaceScan;

// dlib's HOG frontal face detector (its model is built into the player, no file is read).
//
// The detector finds faces from about 80 pixels up, and its cost grows with the pixels it scans. A
// picture's pyramid therefore starts at fineAnalysisHeight (enlarged or reduced, aspect kept, never
// wider than maximumAnalysisWidth), where a face a tenth of the picture's height is just above that,
// whatever the size of the video, and goes up from there to faces the size of the picture.
//
// The pictures of one video are searched as a stream (TrackingFaceSearch): the first is searched
// whole (about 90 ms on one core for a 1080p picture without a face with the AVX2 scanning code, less
// when it has a large face) or within the budget of the others (FirstPicture), the following ones around the
// face followed at the resolution it needs and, piece by piece, where the picture changed, for new faces, at
// most about 20 ms of CPU each (bench/smart_reframe_bench.cpp prints the figures). The largest face is
// never left out; a small face beside a large one may be.
//
// Thread: as FaceDetector; the model is read (in milliseconds) on the first detection, on the detecting
// thread.
class DlibFaceDetector final : public FaceDetector {
public:
    // A face a tenth of the height is 86 pixels high there, above the detector's 80.
    static constexpr int fineAnalysisHeight = 864;
    static constexpr int maximumAnalysisWidth = 1920;

    // Which build of the scanning code runs: the fastest this processor can run (the x86-64-v3
    // plugin when it is installed beside the player and the processor has AVX2 and FMA), or the
    // one built into the player, which runs anywhere.
    enum class ScanCode { fastest, builtIn };
    // How the first picture of a video (and the first after its size changed) is searched: whole, as
    // a single picture must be (about 90 ms for a 1080p picture without a face), or within the budget
    // of the pictures after it, the largest faces first, the smallest found over the next few pictures
    // (the smart reframe: it moves toward a face over several ticks anyway).
    enum class FirstPicture { wholeAtOnce, withinBudget };

    explicit DlibFaceDetector(ScanCode code = ScanCode::fastest,
                              FirstPicture firstPicture = FirstPicture::wholeAtOnce);
    ~DlibFaceDetector() override;

    QList<QRectF> detectFaces(const QImage &picture) override;

    // "x86-64-v3" when the plugin runs, "built-in" otherwise; known after the first detection.
    const char *scanCodeName() const { return scanCodeName_; }

    // Where the player looks for the x86-64-v3 plugin: beside its own executable, at the place the
    // package installs it. Empty on processors it is not built for.
    static QString pluginPath();
    // Whether this processor has what the plugin's code needs (AVX2, FMA and the rest of x86-64-v3).
    static bool processorRunsThePlugin();

private:
    struct Detector;
    ScanCode code_;
    FirstPicture firstPicture_;
    std::unique_ptr<Detector> detector_;
    const char *scanCodeName_ = "built-in";
};
