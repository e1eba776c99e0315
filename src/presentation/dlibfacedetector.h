#pragma once

#include "facedetector.h"

#include <memory>

class FaceScan;

// dlib's HOG frontal face detector (its model is built into the player, no file is read).
//
// The detector finds faces from about 80 pixels up, and its cost grows with the pixels it scans. A
// picture is therefore scanned at two heights (enlarged or reduced, aspect kept, never wider than
// maximumAnalysisWidth): coarseAnalysisHeight, which finds faces of about a fifth of the picture's
// height and more at a quarter of the cost, and fineAnalysisHeight for the smaller faces, down to a
// tenth of the picture's height whatever the size of the video.
//
// The pictures of one video are searched as a stream (TrackingFaceSearch): the first is searched
// whole (coarse, then fine when that finds none: about 60 ms on one core for a 1080p picture with the
// AVX2 scanning code, 85 ms without), the following ones around the faces found before at the
// resolution each needs and, step by step, over the whole picture for new faces, which costs a
// fraction of that (bench/smart_reframe_bench.cpp prints the figures). The largest face is never left
// out; a small face beside a large one may be.
//
// Thread: as FaceDetector; the model is read (in milliseconds) on the first detection, on the detecting
// thread.
class DlibFaceDetector final : public FaceDetector {
public:
    static constexpr int coarseAnalysisHeight = 360;
    // A face a tenth of the height is 86 pixels high there, above the detector's 80.
    static constexpr int fineAnalysisHeight = 864;
    static constexpr int maximumAnalysisWidth = 1920;

    // Which build of the scanning code runs: the fastest this processor can run (the x86-64-v3
    // plugin when it is installed beside the player and the processor has AVX2 and FMA), or the
    // one built into the player, which runs anywhere.
    enum class ScanCode { fastest, builtIn };

    explicit DlibFaceDetector(ScanCode code = ScanCode::fastest);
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
    std::unique_ptr<Detector> detector_;
    const char *scanCodeName_ = "built-in";
};
