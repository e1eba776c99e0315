#pragma once

#include "facedetector.h"

#include <memory>

// dlib's HOG frontal face detector (its model is built into the library, no file is read).
//
// The detector finds faces from about 80 pixels up, and its cost grows with the pixels it scans. A
// picture is therefore scanned at two heights (enlarged or reduced, aspect kept, never wider than
// maximumAnalysisWidth): first at coarseAnalysisHeight, which finds faces of about a fifth of the
// picture's height and more at a quarter of the cost; only when that finds none, at fineAnalysisHeight
// for the smaller faces, down to a tenth of the picture's height whatever the size of the video. The
// faces returned are those of the first scan that finds any: a small face beside a large one may be
// left out, never the largest. On one core of a busy machine a 1080p picture takes about 0.12 s when
// the coarse scan finds a face and 0.4–0.5 s otherwise (bench/smart_reframe_bench.cpp).
//
// Thread: as FaceDetector; the dlib model is built on the first detection, on the detecting thread.
class DlibFaceDetector final : public FaceDetector {
public:
    static constexpr int coarseAnalysisHeight = 360;
    static constexpr int fineAnalysisHeight = 720;
    static constexpr int maximumAnalysisWidth = 1920;

    DlibFaceDetector();
    ~DlibFaceDetector() override;

    QList<QRectF> detectFaces(const QImage &picture) override;

private:
    struct Detector;
    std::unique_ptr<Detector> m_detector;
};
