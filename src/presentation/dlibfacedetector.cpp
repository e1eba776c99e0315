#include "dlibfacedetector.h"

#include <algorithm>
#include <cstring>
#include <dlib/image_processing/frontal_face_detector.h>

// The finer scan looks only at the pyramid levels above the coarser scan's picture: each level is
// 5/6 of the one before, and 720 × (5/6)^4 ≈ 347 is below 360, where the coarser scan has looked
// already. The same model in both.
constexpr unsigned long finePyramidLevels = 4;
static_assert(DlibFaceDetector::fineAnalysisHeight * 625 / 1296 <= DlibFaceDetector::coarseAnalysisHeight);

struct DlibFaceDetector::Detector {
    dlib::frontal_face_detector coarse = dlib::get_frontal_face_detector();
    dlib::frontal_face_detector fine;

    Detector()
    {
        dlib::scan_fhog_pyramid<dlib::pyramid_down<6>> scanner;
        scanner.copy_configuration(coarse.get_scanner());
        scanner.set_max_pyramid_levels(finePyramidLevels);
        std::vector<dlib::frontal_face_detector::feature_vector_type> weights;
        for (unsigned long index = 0; index < coarse.num_detectors(); ++index)
            weights.push_back(coarse.get_w(index));
        fine = dlib::frontal_face_detector(scanner, coarse.get_overlap_tester(), weights);
    }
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
    QList<QRectF> faces = facesAtHeight(m_detector->coarse, picture, coarseAnalysisHeight);
    if (faces.isEmpty())
        faces = facesAtHeight(m_detector->fine, picture, fineAnalysisHeight);
    return faces;
}
