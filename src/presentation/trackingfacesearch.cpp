#include "trackingfacesearch.h"

#include "dlibfacescan.h"

#include <algorithm>
#include <cmath>

namespace {

// The narrow scan looks at windows of 80 × (6/5)^k pixels for k < 5: from 80 up to about 199.
constexpr double smallestWindow = 80;
constexpr double largestNarrowWindow = 199;
// Around a known face, the scan makes it this many pixels high: room to shrink by a fifth and to
// double between two pictures and still be seen.
constexpr double trackedFacePixels = 100;
// The region around a known face, in face sizes (a face moves little in half a second).
constexpr double regionInFaces = 2.6;
// While a face is followed, one step of the search for new faces every this many pictures.
constexpr int picturesPerStepWhileFollowing = 3;
// Known faces followed by their own region scans: the largest, which is the one the view follows.
constexpr qsizetype followedFaces = 1;

// The faces `scan` finds in the `region` of `picture` scaled to `size`, normalised to the picture.
QList<QRectF> scanRegion(FaceScan &scan, const QImage &picture, QRect region, QSize size)
{
    const QImage grey = greyRegion(picture, region, size);
    if (grey.isNull())
        return {};
    const std::vector<FaceScanBox> found =
        scan.scan(grey.constBits(), grey.width(), grey.height(), grey.bytesPerLine());
    const double toPictureX = double(region.width()) / grey.width();
    const double toPictureY = double(region.height()) / grey.height();
    QList<QRectF> faces;
    faces.reserve(qsizetype(found.size()));
    for (const FaceScanBox &box : found) {
        faces.append(QRectF((region.x() + box.left * toPictureX) / picture.width(),
                            (region.y() + box.top * toPictureY) / picture.height(),
                            box.width * toPictureX / picture.width(),
                            box.height * toPictureY / picture.height()));
    }
    return faces;
}

// The scale that brings `picture` to `height` rows, no wider than `maximumWidth`.
double analysisScale(QSize picture, int height, int maximumWidth)
{
    return std::min(double(height) / picture.height(), double(maximumWidth) / picture.width());
}

QSize scaledSize(QSize size, double scale)
{
    return QSize(std::max(1, int(std::lround(size.width() * scale))),
                 std::max(1, int(std::lround(size.height() * scale))));
}

// Largest first; a face whose centre lies in a larger one already kept is the same face found twice.
QList<QRectF> mergedFaces(QList<QRectF> faces)
{
    std::stable_sort(faces.begin(), faces.end(), [](const QRectF &a, const QRectF &b) {
        return a.width() * a.height() > b.width() * b.height();
    });
    QList<QRectF> kept;
    for (const QRectF &face : std::as_const(faces)) {
        const bool isKnown = std::any_of(
            kept.begin(), kept.end(), [&](const QRectF &larger) { return larger.contains(face.center()); });
        if (!isKnown)
            kept.append(face);
    }
    return kept;
}

} // namespace

namespace {

// The grey of a 32-bit pixel, with the weights of qGray() in integers (× 32).
inline unsigned greyTimes32(QRgb pixel)
{
    return qRed(pixel) * 11 + qGreen(pixel) * 16 + qBlue(pixel) * 5;
}

// `grey` brought to `size` by linear interpolation: for enlarging and for reducing by less than half,
// where every source pixel still counts.
QImage resampled(const QImage &grey, QSize size)
{
    if (grey.size() == size)
        return grey;
    QImage result(size, QImage::Format_Grayscale8);
    const double stepX = double(grey.width()) / size.width();
    const double stepY = double(grey.height()) / size.height();
    const int lastLeft = std::max(0, grey.width() - 2);
    const int lastTop = std::max(0, grey.height() - 2);
    std::vector<int> left(size_t(size.width()));
    std::vector<int> weight(size_t(size.width())); // of the right-hand pixel, in 1/256
    for (int column = 0; column < size.width(); ++column) {
        const double x = std::clamp((column + 0.5) * stepX - 0.5, 0.0, double(grey.width() - 1));
        left[size_t(column)] = std::min(int(x), lastLeft);
        weight[size_t(column)] = std::min(256, int(std::lround((x - left[size_t(column)]) * 256)));
    }
    for (int row = 0; row < size.height(); ++row) {
        const double y = std::clamp((row + 0.5) * stepY - 0.5, 0.0, double(grey.height() - 1));
        const int top = std::min(int(y), lastTop);
        const int below = std::min(256, int(std::lround((y - top) * 256)));
        const uchar *upper = grey.constScanLine(top);
        const uchar *lower = grey.constScanLine(std::min(top + 1, grey.height() - 1));
        uchar *out = result.scanLine(row);
        for (int column = 0; column < size.width(); ++column) {
            const int x = left[size_t(column)];
            const int right = std::min(x + 1, grey.width() - 1);
            const int w = weight[size_t(column)];
            const int topValue = upper[x] * (256 - w) + upper[right] * w;
            const int bottomValue = lower[x] * (256 - w) + lower[right] * w;
            out[column] = uchar((topValue * (256 - below) + bottomValue * below + (1 << 15)) >> 16);
        }
    }
    return result;
}

} // namespace

QImage greyRegion(const QImage &picture, QRect region, QSize size)
{
    region &= picture.rect();
    if (region.isEmpty() || size.isEmpty())
        return {};
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32 &&
        picture.format() != QImage::Format_ARGB32_Premultiplied)
        return greyRegion(picture.convertToFormat(QImage::Format_RGB32), region, size);
    // Whole blocks of source pixels averaged into one grey pixel (a single pass over the region, the
    // pixels of a block weighed alike), then at most halved or enlarged the rest of the way.
    const int factor = std::max(1, std::min(region.width() / size.width(), region.height() / size.height()));
    const int width = region.width() / factor;
    const int height = region.height() / factor;
    QImage grey(width, height, QImage::Format_Grayscale8);
    std::vector<unsigned> sums(size_t(width), 0);
    const unsigned divisor = unsigned(factor * factor) * 32;
    for (int row = 0; row < height; ++row) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int line = 0; line < factor; ++line) {
            const auto *pixels =
                reinterpret_cast<const QRgb *>(picture.constScanLine(region.y() + row * factor + line)) +
                region.x();
            for (int column = 0; column < width; ++column) {
                unsigned sum = 0;
                for (int step = 0; step < factor; ++step)
                    sum += greyTimes32(pixels[column * factor + step]);
                sums[size_t(column)] += sum;
            }
        }
        uchar *out = grey.scanLine(row);
        for (int column = 0; column < width; ++column)
            out[column] = uchar(sums[size_t(column)] / divisor);
    }
    return resampled(grey, size);
}

TrackingFaceSearch::TrackingFaceSearch(FaceScan &wide, FaceScan &narrow, int coarseHeight, int fineHeight,
                                       int maximumWidth)
    : wide_(wide)
    , narrow_(narrow)
    , coarseHeight_(coarseHeight)
    , fineHeight_(fineHeight)
    , maximumWidth_(maximumWidth)
{
}

QList<QRectF> TrackingFaceSearch::searchWhole(const QImage &picture)
{
    const QSize size = picture.size();
    QList<QRectF> faces = scanRegion(wide_, picture, picture.rect(),
                                     scaledSize(size, analysisScale(size, coarseHeight_, maximumWidth_)));
    if (faces.isEmpty()) {
        faces = scanRegion(narrow_, picture, picture.rect(),
                           scaledSize(size, analysisScale(size, fineHeight_, maximumWidth_)));
    }
    return faces;
}

QList<QRectF> TrackingFaceSearch::searchStep(const QImage &picture, int step)
{
    const QSize size = picture.size();
    // Even steps: the coarse scan of the whole picture. Odd steps: one tile of the fine scan, the
    // tiles overlapping by the largest window so that no face falls between two.
    if (step % 2 == 0) {
        return scanRegion(wide_, picture, picture.rect(),
                          scaledSize(size, analysisScale(size, coarseHeight_, maximumWidth_)));
    }
    const int tile = (step / 2) % (tileColumns * tileRows);
    const double scale = analysisScale(size, fineHeight_, maximumWidth_);
    const double overlap = largestNarrowWindow / scale;
    const double tileWidth = double(size.width()) / tileColumns;
    const double tileHeight = double(size.height()) / tileRows;
    const int column = tile % tileColumns;
    const int row = tile / tileColumns;
    const QRect region = QRectF(column * tileWidth - overlap / 2, row * tileHeight - overlap / 2,
                                tileWidth + overlap, tileHeight + overlap)
                             .toAlignedRect() &
                         picture.rect();
    return scanRegion(narrow_, picture, region, scaledSize(region.size(), scale));
}

QList<QRectF> TrackingFaceSearch::searchAround(const QImage &picture, const QRectF &face)
{
    const double faceWidth = face.width() * picture.width();
    const double faceHeight = face.height() * picture.height();
    if (faceHeight < 1 || faceWidth < 1)
        return {};
    const QPointF centre(face.center().x() * picture.width(), face.center().y() * picture.height());
    const QRect region =
        QRectF(centre.x() - faceWidth * regionInFaces / 2, centre.y() - faceHeight * regionInFaces / 2,
               faceWidth * regionInFaces, faceHeight * regionInFaces)
            .toAlignedRect() &
        picture.rect();
    // Never finer than the picture's own pixels enlarged twice: a face that small is noise.
    const double scale = std::min(trackedFacePixels / faceHeight, 2.0);
    if (region.isEmpty() || region.height() * scale < smallestWindow)
        return {};
    return scanRegion(narrow_, picture, region, scaledSize(region.size(), scale));
}

QList<QRectF> TrackingFaceSearch::detectFaces(const QImage &picture)
{
    if (picture.size() != pictureSize_) {
        pictureSize_ = picture.size();
        knownFaces_ = mergedFaces(searchWhole(picture));
        picturesSinceStep_ = 0;
        nextStep_ = 0;
        return knownFaces_;
    }
    QList<QRectF> faces;
    for (qsizetype index = 0; index < std::min(followedFaces, knownFaces_.size()); ++index)
        faces += searchAround(picture, knownFaces_[index]);
    if (knownFaces_.isEmpty() || ++picturesSinceStep_ >= picturesPerStepWhileFollowing) {
        picturesSinceStep_ = 0;
        faces += searchStep(picture, nextStep_);
        nextStep_ = (nextStep_ + 1) % (2 * tileColumns * tileRows);
    }
    // The face followed is gone from where it was (a cut, a jump, someone leaving): search the whole
    // picture now rather than step by step, so that the view moves on at once as it always has.
    if (faces.isEmpty() && !knownFaces_.isEmpty())
        faces = searchWhole(picture);
    knownFaces_ = mergedFaces(faces);
    return knownFaces_;
}
