#include "trackingfacesearch.h"

#include "dlibfacescan.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale.h>
#include <tuple>
#include <utility>

namespace {

// The detector's window: its smallest face, in the pixels of the picture it scans.
constexpr double smallestWindow = 80;
// The most the search enlarges a small picture.
constexpr double maximumEnlargement = 2.5;
// Each level of a scan's pyramid is 5/6 of the one before.
constexpr double levelStep = 5.0 / 6.0;
// HOG cells are 8 × 8 pixels; what a scan costs grows with the cells it covers.
constexpr double cellPixels = 8;
// The most cells a piece of the search covers: about 4 ms of CPU with the x86-64-v3 code.
constexpr double cellsPerPiece = 3000;
// The small grey copy of the picture is this many times smaller in each direction...
constexpr int thumbnailFactor = 8;
// ...and a piece's part of the picture has changed when at least this many of its pixels differ by
// more than this from all those around them when it was scanned (more than video noise; a new face is
// dozens of them).
constexpr int changedPixelsForRescan = 6;
constexpr int changedGrey = 12;
// How much more a picture waited counts for a piece one level up (faces 6/5 as large).
constexpr double largerFacesWeight = 0.5;
// A change since a piece was scanned, or in a piece never scanned since the first picture, counts as
// if it had waited this many pictures more than the first search of what was there from the start: what
// came is more likely a new face.
constexpr int freshChangePictures = 4;
// A piece scans one level of the picture's pyramid, without the other levels that would outweigh a
// weak find beside a real face: a face it finds with less confidence than this is taken only once the
// narrow scan around it finds one with at least `confirmedConfidence` (real faces score well above it
// at the resolution of their size).
constexpr double sureConfidence = 1.0;
constexpr double confirmedConfidence = 0.5;
// Faces confirmed so on one picture at most (each costs a small region's scan, within the budget), the
// largest first; more on a picture searched whole.
constexpr int confirmationsPerPicture = 1;
constexpr int confirmationsPerWholePicture = 4;
// A face lost where it was is looked for by its looks on the small copies, compared at this many
// pixels of its height...
constexpr double matchedFacePixels = 12;
// ...and taken to have moved where they differ by at most this much grey on average.
constexpr int matchedGrey = 16;
// The levels of the narrow scan.
constexpr int narrowLevels = 5;
// Around a known face, the scan makes it this many pixels high: room to shrink by a fifth and to
// double between two pictures and still be seen.
constexpr double trackedFacePixels = 100;
// The region around a known face, in face sizes (a face moves little in half a second)...
constexpr double regionInFaces = 2.6;
// ...and around a weak find to confirm, which is where it was found.
constexpr double confirmationRegionInFaces = 1.6;

using Found = TrackingFaceSearch::Found;

QList<QRectF> boxesOf(const QList<Found> &found)
{
    QList<QRectF> boxes;
    boxes.reserve(found.size());
    for (const Found &face : found)
        boxes.append(face.box);
    return boxes;
}

// The faces `scan` finds in the `region` of `grey` (the picture in grey) scaled to `size`, normalised
// to the picture.
QList<Found> scanRegion(FaceScan &scan, const QImage &grey, QRect region, QSize size)
{
    const QImage scaled = greyRegion(grey, region, size);
    if (scaled.isNull())
        return {};
    const std::vector<FaceScanBox> found =
        scan.scan(scaled.constBits(), scaled.width(), scaled.height(), scaled.bytesPerLine());
    const double toPictureX = double(region.width()) / scaled.width();
    const double toPictureY = double(region.height()) / scaled.height();
    QList<Found> faces;
    faces.reserve(qsizetype(found.size()));
    for (const FaceScanBox &box : found) {
        faces.append({QRectF((region.x() + box.left * toPictureX) / grey.width(),
                             (region.y() + box.top * toPictureY) / grey.height(),
                             box.width * toPictureX / grey.width(), box.height * toPictureY / grey.height()),
                      box.confidence});
    }
    return faces;
}

// The scale that brings `picture` to `height` rows, no wider than `maximumWidth`, and enlarges it at
// most `maximumEnlargement` times (a 360p video's tenth-height faces need 2.4; a smaller picture's
// faces would be a blur of a few pixels, not worth scanning at the cost of a large one).
double analysisScale(QSize picture, int height, int maximumWidth)
{
    return std::min(
        {double(height) / picture.height(), double(maximumWidth) / picture.width(), maximumEnlargement});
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

// The part of a picture of `size` searched for a known `face` (normalised): `inFaces` face sizes around
// it.
QRect regionAround(QSize size, const QRectF &face, double inFaces = regionInFaces)
{
    const double faceWidth = face.width() * size.width();
    const double faceHeight = face.height() * size.height();
    if (faceHeight < 1 || faceWidth < 1)
        return {};
    const QPointF centre(face.center().x() * size.width(), face.center().y() * size.height());
    return QRectF(centre.x() - faceWidth * inFaces / 2, centre.y() - faceHeight * inFaces / 2,
                  faceWidth * inFaces, faceHeight * inFaces)
               .toAlignedRect() &
           QRect(QPoint(0, 0), size);
}

// The HOG cells a scan of a picture of `size` covers over its pyramid, at most `levels` levels.
double pyramidCells(QSize size, int levels)
{
    double cells = 0;
    double width = size.width();
    double height = size.height();
    for (int level = 0; level < levels && width >= smallestWindow && height >= smallestWindow; ++level) {
        cells += std::floor(width / cellPixels) * std::floor(height / cellPixels);
        width *= levelStep;
        height *= levelStep;
    }
    return cells;
}

} // namespace

QImage greyRegion(const QImage &picture, QRect region, QSize size)
{
    region &= picture.rect();
    if (region.isEmpty() || size.isEmpty())
        return {};
    const bool isGrey = picture.format() == QImage::Format_Grayscale8;
    if (!isGrey && picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32 &&
        picture.format() != QImage::Format_ARGB32_Premultiplied)
        return greyRegion(picture.convertToFormat(QImage::Format_RGB32), region, size);
    QImage grey;
    const uchar *source = nullptr;
    qsizetype stride = 0;
    if (isGrey) {
        source = picture.constScanLine(region.y()) + region.x();
        stride = picture.bytesPerLine();
    } else {
        // Qt's 32-bit pixels are libyuv's ARGB in memory on little-endian processors; J400 is the
        // full-range luma, the grey of qGray() within a level.
        grey = QImage(region.size(), QImage::Format_Grayscale8);
        libyuv::ARGBToJ400(picture.constScanLine(region.y()) + region.x() * 4, int(picture.bytesPerLine()),
                           grey.bits(), int(grey.bytesPerLine()), region.width(), region.height());
        if (region.size() == size)
            return grey;
        source = grey.constBits();
        stride = grey.bytesPerLine();
    }
    QImage result(size, QImage::Format_Grayscale8);
    // Averaged over the pixels each covers when reducing, interpolated when enlarging.
    libyuv::ScalePlane(source, int(stride), region.width(), region.height(), result.bits(),
                       int(result.bytesPerLine()), size.width(), size.height(), libyuv::kFilterBox);
    return result;
}

namespace {

// Where the part `patch` of `before` best matches `after` (the top left corner of the best place), and
// the mean difference there; both pictures grey and of one size.
std::pair<QPoint, int> bestMatch(const QImage &before, QRect patch, const QImage &after)
{
    QPoint best;
    long bestSum = LONG_MAX;
    for (int top = 0; top + patch.height() <= after.height(); ++top) {
        for (int left = 0; left + patch.width() <= after.width(); ++left) {
            long sum = 0;
            for (int row = 0; row < patch.height() && sum < bestSum; ++row) {
                const uchar *then = before.constScanLine(patch.top() + row) + patch.left();
                const uchar *now = after.constScanLine(top + row) + left;
                for (int column = 0; column < patch.width(); ++column)
                    sum += std::abs(int(then[column]) - int(now[column]));
            }
            if (sum < bestSum) {
                bestSum = sum;
                best = QPoint(left, top);
            }
        }
    }
    return {best, int(bestSum / std::max(1, patch.width() * patch.height()))};
}

// The darkest and the lightest pixel of each pixel's 3 × 3 neighbourhood in `grey`.
std::pair<QImage, QImage> neighbourhoodRange(const QImage &grey)
{
    const int width = grey.width();
    const int height = grey.height();
    QImage rowDarkest(grey.size(), QImage::Format_Grayscale8);
    QImage rowLightest(grey.size(), QImage::Format_Grayscale8);
    for (int row = 0; row < height; ++row) {
        const uchar *source = grey.constScanLine(row);
        uchar *darkest = rowDarkest.scanLine(row);
        uchar *lightest = rowLightest.scanLine(row);
        for (int column = 0; column < width; ++column) {
            const uchar left = source[std::max(0, column - 1)];
            const uchar right = source[std::min(width - 1, column + 1)];
            darkest[column] = std::min({left, source[column], right});
            lightest[column] = std::max({left, source[column], right});
        }
    }
    QImage darkest(grey.size(), QImage::Format_Grayscale8);
    QImage lightest(grey.size(), QImage::Format_Grayscale8);
    for (int row = 0; row < height; ++row) {
        const int above = std::max(0, row - 1);
        const int below = std::min(height - 1, row + 1);
        const uchar *darkAbove = rowDarkest.constScanLine(above);
        const uchar *dark = rowDarkest.constScanLine(row);
        const uchar *darkBelow = rowDarkest.constScanLine(below);
        const uchar *lightAbove = rowLightest.constScanLine(above);
        const uchar *light = rowLightest.constScanLine(row);
        const uchar *lightBelow = rowLightest.constScanLine(below);
        uchar *darkOut = darkest.scanLine(row);
        uchar *lightOut = lightest.scanLine(row);
        for (int column = 0; column < width; ++column) {
            darkOut[column] = std::min({darkAbove[column], dark[column], darkBelow[column]});
            lightOut[column] = std::max({lightAbove[column], light[column], lightBelow[column]});
        }
    }
    return {darkest, lightest};
}

} // namespace

TrackingFaceSearch::TrackingFaceSearch(FaceScan &wide, FaceScan &narrow, FaceScan &single, int fineHeight,
                                       int maximumWidth, bool searchFirstPictureWhole)
    : wide_(wide)
    , narrow_(narrow)
    , single_(single)
    , fineHeight_(fineHeight)
    , maximumWidth_(maximumWidth)
    , searchFirstPictureWhole_(searchFirstPictureWhole)
{
}

void TrackingFaceSearch::makePieces(QSize pictureSize)
{
    pieces_.clear();
    const double firstScale = analysisScale(pictureSize, fineHeight_, maximumWidth_);
    for (int level = 0;; ++level) {
        const double scale = firstScale * std::pow(levelStep, level);
        const QSize scanned = scaledSize(pictureSize, scale);
        if (scanned.width() < smallestWindow || scanned.height() < smallestWindow)
            break;
        // The levels from here up, in one wide scan of the whole picture, once they cost no more than a
        // piece.
        const double wideCells = pyramidCells(scanned, INT_MAX);
        if (wideCells <= cellsPerPiece) {
            Piece piece;
            piece.scan = &wide_;
            piece.region = QRect(QPoint(0, 0), pictureSize);
            piece.size = scanned;
            piece.scale = scale;
            piece.level = level;
            piece.cells = wideCells;
            pieces_.append(piece);
            break;
        }
        // One level, in as few columns as keep each to the cells of a piece; they overlap by the
        // window, so that every face of the level lies whole in one of them.
        const double overlap = smallestWindow / scale;
        int columns = 1;
        while (columns < 8 &&
               pyramidCells(scaledSize(QSize(int(pictureSize.width() / double(columns) + overlap),
                                             pictureSize.height()),
                                       scale),
                            1) > cellsPerPiece)
            ++columns;
        const double columnWidth = double(pictureSize.width()) / columns;
        for (int column = 0; column < columns; ++column) {
            const QRect region = QRectF(column * columnWidth - (column > 0 ? overlap / 2 : 0), 0,
                                        columnWidth + (column > 0 ? overlap / 2 : 0) +
                                            (column + 1 < columns ? overlap / 2 : 0),
                                        pictureSize.height())
                                     .toAlignedRect() &
                                 QRect(QPoint(0, 0), pictureSize);
            Piece piece;
            piece.scan = &single_;
            piece.region = region;
            piece.size = scaledSize(region.size(), scale);
            piece.scale = scale;
            piece.level = level;
            piece.cells = pyramidCells(piece.size, 1);
            pieces_.append(piece);
        }
    }
}

void TrackingFaceSearch::scanPiece(const QImage &picture, Piece &piece, const QRectF &followedArea)
{
    const QRect part = partToScan(piece);
    const QSize partSize = scaledSize(part.size(), piece.scale);
    // A sliver narrower than the detector's window holds no face of its own.
    QList<Found> found = partSize.width() < smallestWindow || partSize.height() < smallestWindow
                             ? QList<Found>()
                             : scanRegion(*piece.scan, grey_, part, partSize);
    spentCells_ += partCells(piece, part);
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.box.width() * a.box.height() > b.box.width() * b.box.height();
    });
    // What was found before with its centre where nothing changed still holds.
    QList<QRectF> kept;
    if (part != piece.region) {
        const QRectF changedArea = changedPixelsArea(piece);
        for (const QRectF &face : std::as_const(piece.faces)) {
            const QRectF pixels(face.x() * picture.width(), face.y() * picture.height(),
                                face.width() * picture.width(), face.height() * picture.height());
            if (!changedArea.contains(pixels.center()) && !followedArea.contains(pixels.center()))
                kept.append(face);
        }
    }
    piece.faces = kept;
    for (const Found &face : std::as_const(found)) {
        const QPointF centre(face.box.center().x() * picture.width(),
                             face.box.center().y() * picture.height());
        if (followedArea.contains(centre))
            continue; // the face followed, found again around its place
        if (face.confidence >= sureConfidence || piece.scan == &wide_) {
            piece.faces.append(face.box);
            continue;
        }
        if (confirmations_ >= confirmationsAllowed_)
            continue;
        ++confirmations_;
        const QList<Found> around = searchAround(picture, face.box, confirmationRegionInFaces);
        const auto best = std::max_element(around.begin(), around.end(), [](const Found &a, const Found &b) {
            return a.confidence < b.confidence;
        });
        if (best != around.end() && best->confidence >= confirmedConfidence)
            piece.faces.append(best->box);
    }
    piece.reference = thumbnail_;
    piece.scannedAt = pictureNumber_;
    piece.changedAt = -1;
    piece.freshlyChanged = 0;
}

QRectF TrackingFaceSearch::changedPixelsArea(const Piece &piece)
{
    return QRectF(piece.changedArea.x() * thumbnailFactor, piece.changedArea.y() * thumbnailFactor,
                  piece.changedArea.width() * thumbnailFactor, piece.changedArea.height() * thumbnailFactor);
}

QRect TrackingFaceSearch::partToScan(const Piece &piece) const
{
    if (piece.scannedAt < 0 || piece.scan == &wide_ || piece.changedArea.isEmpty())
        return piece.region;
    // A face that came, went or changed there has its centre where the picture changed: room around
    // that for half a face of the piece's level and a cell of the detector's padding.
    const double margin = (smallestWindow / 2 + 2 * cellPixels) / piece.scale;
    return changedPixelsArea(piece).adjusted(-margin, -margin, margin, margin).toAlignedRect() & piece.region;
}

double TrackingFaceSearch::partCells(const Piece &piece, const QRect &part) const
{
    return piece.scan == &wide_ ? piece.cells : pyramidCells(scaledSize(part.size(), piece.scale), 1);
}

QRect TrackingFaceSearch::toThumbnail(const QRectF &pixels) const
{
    const QRect rect(QPoint(int(std::floor(pixels.left() / thumbnailFactor)),
                            int(std::floor(pixels.top() / thumbnailFactor))),
                     QPoint(int(std::ceil(pixels.right() / thumbnailFactor)),
                            int(std::ceil(pixels.bottom() / thumbnailFactor))));
    return rect & thumbnail_.grey.rect();
}

void TrackingFaceSearch::measureChange(Piece &piece, const QRect &ignored) const
{
    piece.changedArea = QRect();
    const QRect area = toThumbnail(piece.region);
    if (piece.reference.grey.size() != thumbnail_.grey.size()) {
        piece.changed = INT_MAX;
        if (piece.changedAt < 0)
            piece.changedAt = pictureNumber_;
        if (previousThumbnail_.grey.size() == thumbnail_.grey.size()) {
            piece.freshlyChanged =
                std::max(piece.freshlyChanged,
                         differingPixels(thumbnail_, previousThumbnail_, area, ignored, nullptr));
        }
        return;
    }
    piece.changed = differingPixels(thumbnail_, piece.reference, area, ignored, &piece.changedArea);
    if (piece.changed >= changedPixelsForRescan && piece.changedAt < 0)
        piece.changedAt = pictureNumber_;
}

int TrackingFaceSearch::differingPixels(const SmallCopy &now, const SmallCopy &then, const QRect &area,
                                        const QRect &ignored, QRect *where)
{
    int changed = 0;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const uchar *nowGrey = now.grey.constScanLine(row);
        const uchar *nowDarkest = now.darkest.constScanLine(row);
        const uchar *nowLightest = now.lightest.constScanLine(row);
        const uchar *thenGrey = then.grey.constScanLine(row);
        const uchar *thenDarkest = then.darkest.constScanLine(row);
        const uchar *thenLightest = then.lightest.constScanLine(row);
        for (int column = area.left(); column <= area.right(); ++column) {
            const bool differs = nowGrey[column] > thenLightest[column] + changedGrey ||
                                 nowGrey[column] + changedGrey < thenDarkest[column] ||
                                 thenGrey[column] > nowLightest[column] + changedGrey ||
                                 thenGrey[column] + changedGrey < nowDarkest[column];
            if (differs && !ignored.contains(column, row)) {
                ++changed;
                if (where)
                    *where |= QRect(column, row, 1, 1);
            }
        }
    }
    return changed;
}

QList<TrackingFaceSearch::Found> TrackingFaceSearch::searchAround(const QImage &picture, const QRectF &face,
                                                                  double inFaces)
{
    const QRect region = regionAround(picture.size(), face, inFaces);
    const double faceHeight = face.height() * picture.height();
    if (region.isEmpty() || faceHeight < 1)
        return {};
    // Never finer than the picture's own pixels enlarged twice: a face that small is noise.
    const double scale = std::min(trackedFacePixels / faceHeight, 2.0);
    if (region.height() * scale < smallestWindow)
        return {};
    const QSize size = scaledSize(region.size(), scale);
    spentCells_ += pyramidCells(size, narrowLevels);
    return scanRegion(narrow_, grey_, region, size);
}

QRectF TrackingFaceSearch::relocate(const QRectF &face) const
{
    if (previousThumbnail_.grey.size() != thumbnail_.grey.size())
        return {};
    const double faceHeight = face.height() * pictureSize_.height() / thumbnailFactor;
    const int factor = std::max(1, int(std::lround(faceHeight / matchedFacePixels)));
    const QSize reduced = thumbnail_.grey.size() / factor;
    if (reduced.isEmpty())
        return {};
    const QImage before = greyRegion(previousThumbnail_.grey, previousThumbnail_.grey.rect(), reduced);
    const QImage after = greyRegion(thumbnail_.grey, thumbnail_.grey.rect(), reduced);
    if (before.isNull())
        return {};
    const double toSmallX = before.width();
    const double toSmallY = before.height();
    const QRect patch =
        QRectF(face.x() * toSmallX, face.y() * toSmallY, face.width() * toSmallX, face.height() * toSmallY)
            .toRect() &
        before.rect();
    if (patch.width() < 3 || patch.height() < 3)
        return {};
    const auto [place, difference] = bestMatch(before, patch, after);
    if (difference > matchedGrey || place == patch.topLeft())
        return {};
    return face.translated((place.x() - patch.x()) / toSmallX, (place.y() - patch.y()) / toSmallY);
}

QList<QRectF> TrackingFaceSearch::detectFaces(const QImage &picture)
{
    ++pictureNumber_;
    confirmations_ = 0;
    confirmationsAllowed_ = confirmationsPerPicture;
    spentCells_ = 0;
    previousThumbnail_ = thumbnail_;
    grey_ = greyRegion(picture, picture.rect(), picture.size());
    thumbnail_.grey = greyRegion(grey_, grey_.rect(),
                                 QSize(std::max(1, picture.width() / thumbnailFactor),
                                       std::max(1, picture.height() / thumbnailFactor)));
    std::tie(thumbnail_.darkest, thumbnail_.lightest) = neighbourhoodRange(thumbnail_.grey);
    if (picture.size() != pictureSize_) {
        pictureSize_ = picture.size();
        makePieces(pictureSize_);
        knownFaces_.clear();
    }
    if (searchFirstPictureWhole_ &&
        pieces_.end() == std::find_if(pieces_.begin(), pieces_.end(),
                                      [](const Piece &piece) { return piece.scannedAt >= 0; })) {
        // The whole picture, from the largest faces down, level by level, as far as the first level
        // that finds a face.
        confirmationsAllowed_ = confirmationsPerWholePicture;
        QList<QRectF> faces;
        for (qsizetype index = pieces_.size() - 1; index >= 0; --index) {
            scanPiece(picture, pieces_[index], QRectF());
            faces += pieces_[index].faces;
            const bool levelDone = index == 0 || pieces_[index - 1].level != pieces_[index].level;
            if (levelDone && !faces.isEmpty())
                break;
        }
        knownFaces_ = mergedFaces(faces);
        return knownFaces_;
    }

    QList<QRectF> faces;
    // Where the face followed was looked for: its changes are its own, and what the pieces found there
    // before is superseded by what was found now.
    QRect followedRegion;
    if (!knownFaces_.isEmpty()) {
        QRectF followed = knownFaces_.first();
        faces = boxesOf(searchAround(picture, followed, regionInFaces));
        // Gone from where it was: moved farther than its region (a jump, a quick turn of the camera)?
        if (faces.isEmpty()) {
            followed = relocate(followed);
            if (!followed.isEmpty())
                faces = boxesOf(searchAround(picture, followed, regionInFaces));
        }
        if (!faces.isEmpty())
            followedRegion = regionAround(picture.size(), followed);
    }
    const QRect followedThumbnail = followedRegion.isEmpty() ? QRect() : toThumbnail(followedRegion);
    const QRectF followedArea(followedRegion);

    QList<Piece *> changed;
    for (auto piece = pieces_.rbegin(); piece != pieces_.rend(); ++piece) {
        measureChange(*piece, followedThumbnail);
        if (piece->changed >= changedPixelsForRescan)
            changed.append(&*piece);
    }
    // The longest waiting first, the pictures waited since the change counting the more the larger the
    // faces of the piece (the largest face is the one followed, and larger faces cost less to find), a
    // change that came counting as one that waited; then the most changed. Once it has been scanned, the
    // finest level, the only one that finds the smallest faces and the costliest, has as many cells as all
    // the others: a small face that comes is found about as soon as a large one.
    const auto urgency = [this](const Piece *piece) {
        const bool fresh = piece->scannedAt >= 0 || piece->freshlyChanged >= changedPixelsForRescan;
        return double(pictureNumber_ - piece->changedAt + 1 + (fresh ? freshChangePictures : 0)) *
               (1 + largerFacesWeight * piece->level);
    };
    std::stable_sort(changed.begin(), changed.end(), [&](const Piece *a, const Piece *b) {
        const double first = urgency(a);
        const double second = urgency(b);
        if (first != second)
            return first > second;
        return a->changed != b->changed ? a->changed > b->changed : a->freshlyChanged > b->freshlyChanged;
    });
    QList<Piece *> finest;
    QList<Piece *> others;
    for (Piece *piece : std::as_const(changed))
        (piece->level == 0 ? finest : others).append(piece);
    // A piece's weak find is confirmed at once, so the budget keeps room for that while confirmations
    // are left: the whole picture's search, confirmations included, stays within it.
    const int confirmationSide = int(std::ceil(confirmationRegionInFaces * trackedFacePixels + cellPixels));
    const double confirmationCells = pyramidCells(QSize(confirmationSide, confirmationSide), narrowLevels);
    double finestCells = 0;
    double otherCells = 0;
    for (qsizetype nextFinest = 0, nextOther = 0; nextFinest < finest.size() || nextOther < others.size();) {
        const bool takeFinest =
            nextOther == others.size() || (nextFinest < finest.size() && finestCells <= otherCells);
        Piece *piece = takeFinest ? finest[nextFinest++] : others[nextOther++];
        const double reserve =
            piece->scan != &wide_ && confirmations_ < confirmationsAllowed_ ? confirmationCells : 0;
        const double cells = partCells(*piece, partToScan(*piece));
        if (spentCells_ + cells + reserve <= budgetCells) {
            scanPiece(picture, *piece, followedArea);
            piece->changed = 0;
            (takeFinest ? finestCells : otherCells) += cells;
        }
    }
    // The faces of every piece whose part is as it was scanned; a piece changed since keeps its
    // faces to itself until it is scanned again.
    for (const Piece &piece : std::as_const(pieces_)) {
        if (piece.changed >= changedPixelsForRescan)
            continue;
        for (const QRectF &face : piece.faces) {
            const QPointF centre(face.center().x() * picture.width(), face.center().y() * picture.height());
            if (!followedArea.contains(centre))
                faces.append(face);
        }
    }
    knownFaces_ = mergedFaces(faces);
    return knownFaces_;
}
