#pragma once

#include "facedetector.h"

#include <memory>

class FaceScan;

// dlib's HOG frontal face detector (its model is built into the player, no file is read).
//
// The detector finds faces from about 80 pixels up, and its cost grows with the pixels it scans. A
// picture is therefore scanned at two heights (enlarged or reduced, aspect kept, never wider than
// maximumAnalysisWidth): first at coarseAnalysisHeight, which finds faces of about a fifth of the
// picture's height and more at a quarter of the cost; only when that finds none, at fineAnalysisHeight
// for the smaller faces, down to a tenth of the picture's height whatever the size of the video. The
// faces returned are those of the first scan that finds any: a small face beside a large one may be
// left out, never the largest. On one core a 1080p picture takes about 0.06 s when the coarse scan
// finds a face and 0.2 s otherwise with the AVX2 scanning code, twice that without
// (bench/smart_reframe_bench.cpp).
//
// Thread: as FaceDetector; the model is read (in milliseconds) on the first detection, on the detecting
// thread.
class DlibFaceDetector final : public FaceDetector {
public:
    static constexpr int coarseAnalysisHeight = 360;
    static constexpr int fineAnalysisHeight = 720;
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
