#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>
#include <utility>
#include <vector>

class FaceScan;

// Finds the faces of a stream of pictures at a small, steady cost per picture, with three scans of
// dlib's detector: `wide` scans every pyramid level (faces from 80 pixels to the whole picture),
// `narrow` the five levels for faces of 80 to about 199 pixels, `single` one level (faces of about 80
// pixels).
//
// The search of a whole picture is cut into pieces: one level of the picture's pyramid each, from the
// level at `fineHeight` (a face a tenth of the picture's height is about 86 pixels high there) up to
// the one from which the wide scan covers all the remaining levels at the cost of a piece; a level
// too large for one piece is cut into columns that overlap by the detector's window. A piece costs
// about 5 ms of CPU; a 1080p picture has about twenty-five.
//
// The first picture (and the first after the picture's size changed) is searched whole, as a single
// picture must be, from the largest faces down; once a level has found a face, the levels of smaller
// faces are left for the pictures after it. Without `searchFirstPictureWhole` it is searched as the
// later ones are. Each later picture's scans cost `budgetCells` at most, the confirmations of weak finds
// included:
//   - around the largest face of the picture before, a region a few face sizes wide is scanned at
//     the resolution that makes the face about 100 pixels high, so that a face that moves or changes
//     size a little is found again however small it is;
//   - then, as the budget allows, the pieces whose part of the picture changed since they were last
//     scanned (compared on a small grey copy of the picture, leaving out the face followed; a scene
//     that moves by a pixel of the copy has not changed), only where it changed, the longest waiting
//     first, waiting counting the more the larger the faces a piece looks for, a change that came
//     before what was there from the start. The finest level, which alone finds the smallest faces,
//     has as many cells as all the others. A piece keeps the faces it found where its part has not
//     changed without scanning them again, so a new face is found within a picture or two, what was
//     there from the start within a round of the pieces.
// When the face followed is not found around its place, it is looked for where the small grey copy of
// the picture looks most like it did (a jump, a quick turn of the camera) and found again there at the
// cost of another region; failing that (a cut, someone leaving), the pieces look for it and any other
// face as they come. The faces returned are those found in the picture, largest first, a face found
// twice once.
//
// Thread: one thread at a time, like FaceDetector; the scans are used from that thread.
class TrackingFaceSearch {
public:
    // `budgetCells`: what the scans of a picture after the first may cost, in HOG cells (dlib's padding
    // and a scan's setting up included). A budget of work rather than of time, so that the same
    // pictures are searched the same way on a busy processor.
    TrackingFaceSearch(FaceScan &wide, FaceScan &narrow, FaceScan &single, int fineHeight, int maximumWidth,
                       double budgetCells, bool searchFirstPictureWhole = true);

    QList<QRectF> detectFaces(const QImage &picture);

    // A face found, normalised to the picture, with the detector's confidence in it.
    struct Found {
        QRectF box;
        double confidence = 0;
    };

    // Budgets of about 9 ms of CPU with the x86-64-v3 code and 12 ms with the built-in one, which is
    // slower: room for the rest of a detection and a busy processor within 20 ms
    // (bench/smart_reframe_bench.cpp).
    static constexpr double fasterCodeBudgetCells = 10000;
    static constexpr double builtInCodeBudgetCells = 9000;

private:
    // A small grey copy of a picture, with the darkest and the lightest pixel of each of its pixels'
    // 3 × 3 neighbourhoods.
    struct SmallCopy {
        QImage grey;
        QImage darkest;
        QImage lightest;
    };

    struct Piece {
        FaceScan *scan = nullptr;
        QRect region;          // of the picture, pixels
        QSize size;            // what the region is scanned at
        double scale = 0;      // of the level to the picture
        int level = 0;         // of the pyramid; 0: the smallest faces
        double cells = 0;      // the scan's HOG cells over all its levels: what it costs
        SmallCopy reference;   // of the picture when the piece was last scanned
        QList<QRectF> faces;   // found then
        qint64 scannedAt = -1; // the picture it was last scanned on; -1: never
        qint64 changedAt = -1; // the first picture on which it had changed since; -1: none
        int changed = 0;       // small pixels of its region changed since then, on the current picture
        QRect changedArea;     // where they are, of the small copy
        // Never scanned: the most of its small pixels that changed from one picture to the next.
        int freshlyChanged = 0;
    };

    void makePieces(QSize pictureSize);
    // The faces in `inFaces` face sizes around `face`, at the resolution that makes it about 100 pixels
    // high.
    QList<Found> searchAround(const QImage &picture, const QRectF &face, double inFaces);
    // Scans `piece` where it changed since it was last scanned (all of it the first time), keeping the
    // faces found outside `followedArea` (pixels), the weak ones once confirmed, and those found before
    // where it did not change.
    // Within the picture's budget when `budgeted`: a weak find it has no room to confirm is confirmed
    // on the next picture.
    void scanPiece(const QImage &picture, Piece &piece, const QRectF &followedArea, bool budgeted);
    // The face found around the weak find `face` with the confidence that confirms it, if any.
    std::optional<QRectF> confirm(const QImage &picture, const QRectF &face);
    static double confirmationCells();
    // The pixels of `piece`'s region that changed on the current small copy, outside `ignored`: a pixel
    // that differs from all those around its place on the copy the piece was scanned on, or whose pixel
    // then differs from all those around it now. A scene that moves by a pixel of the copy (eight of the
    // picture) has not changed; what came or went there has.
    // Sets its `changed`, `changedAt`, `changedArea` and `freshlyChanged`.
    void measureChange(Piece &piece, const QRect &ignored);
    // 1 where the current small copy changed from `then`, outside `ignored`; 0 elsewhere. Made once a
    // picture for each copy compared with.
    const QImage &changeMask(const SmallCopy &then, const QRect &ignored);
    // The changed pixels of `mask` in `area`; `where` (when given) grows to hold them.
    static int countChanged(const QImage &mask, const QRect &area, QRect *where);
    // Where `piece` changed, in pixels of the picture.
    static QRectF changedPixelsArea(const Piece &piece);
    // The part of the picture (pixels) a scan of `piece` covers now, and the cells that costs.
    QRect partToScan(const Piece &piece) const;
    double partCells(const Piece &piece, const QRect &part) const;
    QRect toThumbnail(const QRectF &pixels) const;
    // Where `face` (normalised) of the picture before went, by its looks on the small copies; empty
    // when nothing there looks like it or it stayed.
    QRectF relocate(const QRectF &face) const;

    FaceScan &wide_;
    FaceScan &narrow_;
    FaceScan &single_;
    int fineHeight_ = 0;
    int maximumWidth_ = 0;
    double budgetCells_ = 0;
    bool searchFirstPictureWhole_ = true;

    QSize pictureSize_;
    QList<Piece> pieces_;
    // Of the current picture and of the one before.
    SmallCopy thumbnail_;
    SmallCopy previousThumbnail_;
    std::vector<std::pair<qint64, QImage>> changeMasks_; // by the cache key of the copy compared with
    // The picture in grey.
    QImage grey_;
    QList<QRectF> knownFaces_;
    // What the last search around the face followed found, and the small copy it was made on.
    QList<QRectF> followedFaces_;
    SmallCopy followReference_;
    qint64 pictureNumber_ = 0;
    struct PendingConfirmation {
        qsizetype piece = 0; // of pieces_
        QRectF box;
        qint64 scannedAt = 0; // the piece's scan that found it
    };
    QList<PendingConfirmation> pendingConfirmations_;
    int confirmations_ = 0; // on the current picture, of confirmationsAllowed_
    int confirmationsAllowed_ = 0;
    double spentCells_ = 0; // on the current picture
};

// The part `region` of `picture` (pixels; 32-bit or grey) as a grey picture of `size`, averaged down
// (or enlarged) from the picture's own pixels. Any thread.
QImage greyRegion(const QImage &picture, QRect region, QSize size);
