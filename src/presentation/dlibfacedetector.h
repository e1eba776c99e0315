#pragma once

#include "facedetector.h"

#include <memory>

// dlib's HOG frontal face detector (its model is built into the library, no file is read).
//
// The detector finds faces from about 80 pixels up, and its cost grows with the pixels it scans. A
// picture is therefore scanned at two heights (enlarged or reduced, aspect kept, never wider than
// maximumAnalysisWidth): first at coarseAnalysisHeight, which finds faces of a fifth of the picture's
// height and more at a quarter of the cost, and only when that finds none at fineAnalysisHeight (for the
// smaller faces only), which finds a face of a tenth of the picture's height whatever the size of the
// video. The faces returned
// are those of the first scan that finds any: a small face beside a large one may be left out, never
// the largest.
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
    // Made on first use, on the thread that detects (building it takes a while).
    std::unique_ptr<Detector> m_detector;
};
