#pragma once

#include "facedetector.h"

#include <memory>

// dlib's HOG frontal face detector (its model is built into the library, no file is read).
//
// Every picture is analysed at analysisHeight pixels high (enlarged or reduced, aspect kept, but never
// wider than maximumAnalysisWidth): the detector finds faces from about 80 pixels up, so at this
// height a face of a tenth of the picture's height is found, whatever the size of the video. A 16:9
// picture then takes about 0.1–0.2 s of one core.
class DlibFaceDetector final : public FaceDetector {
public:
    static constexpr int analysisHeight = 720;
    static constexpr int maximumAnalysisWidth = 1920;

    DlibFaceDetector();
    ~DlibFaceDetector() override;

    QList<QRectF> detectFaces(const QImage &picture) override;

private:
    struct Detector;
    // Made on first use, on the thread that detects (building it takes a while).
    std::unique_ptr<Detector> m_detector;
};
