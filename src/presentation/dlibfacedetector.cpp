#include "dlibfacedetector.h"

#include <algorithm>
#include <cstring>
#include <dlib/image_processing/frontal_face_detector.h>

struct DlibFaceDetector::Detector {
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
};

DlibFaceDetector::DlibFaceDetector() = default;

DlibFaceDetector::~DlibFaceDetector() = default;

namespace {

// The faces the detector finds in `picture` scanned at `analysisHeight` pixels high, normalised.
QList<QRectF> facesAtHeight(dlib::frontal_face_detector &detector, const QImage &picture, int analysisHeight)
{
    const double scale = std::min(double(analysisHeight) / picture.height(),
                                  double(DlibFaceDetector::maximumAnalysisWidth) / picture.width());
    const int width = std::max(1, int(picture.width() * scale + 0.5));
    const int height = std::max(1, int(picture.height() * scale + 0.5));
    // HOG reads intensities only: a grey picture is what the detector converts to anyway.
    const QImage grey = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};

    dlib::array2d<unsigned char> pixels(grey.height(), grey.width());
    for (int row = 0; row < grey.height(); ++row)
        std::memcpy(&pixels[row][0], grey.constScanLine(row), size_t(grey.width()));

    const std::vector<dlib::rectangle> found = detector(pixels);
    QList<QRectF> faces;
    faces.reserve(qsizetype(found.size()));
    for (const dlib::rectangle &box : found) {
        faces.append(QRectF(double(box.left()) / grey.width(), double(box.top()) / grey.height(),
                            double(box.width()) / grey.width(), double(box.height()) / grey.height()));
    }
    return faces;
}

} // namespace

QList<QRectF> DlibFaceDetector::detectFaces(const QImage &picture)
{
    if (picture.isNull() || picture.width() < 2 || picture.height() < 2)
        return {};
    if (!m_detector)
        m_detector = std::make_unique<Detector>();
    QList<QRectF> faces = facesAtHeight(m_detector->detector, picture, coarseAnalysisHeight);
    if (faces.isEmpty())
        faces = facesAtHeight(m_detector->detector, picture, fineAnalysisHeight);
    return faces;
}
