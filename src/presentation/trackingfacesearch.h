#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>

class FaceScan;

// Finds the faces of a stream of pictures at a small, steady cost per picture, with two scans of
// dlib's detector: `wide` scans every pyramid level (faces from 80 pixels to the whole picture),
// `narrow` only the few levels for faces of 80 to about 199 pixels.
//
// The first picture (and the first after the picture's size changed) is searched whole, as a single
// picture would be: at `coarseHeight` for the large faces and, when that finds none, at `fineHeight`
// for faces down to a tenth of the height (about 60 ms of CPU for a 1080p picture). Each later
// picture costs a fraction of that:
//   - around the largest face of the picture before, a region a few face sizes wide is scanned at
//     the resolution that makes the face about 100 pixels high, so that a face that moves or changes
//     size a little is found again however small it is;
//   - on every picture without a known face, and on every third one with, one step of a search of
//     the whole picture for new faces: the steps take turns between the coarse scan of the whole
//     picture and one tile of the fine scan, so a new large face is found within two steps and a new
//     small one within one round of the tiles.
// When the face followed is not found again (a cut, a jump, someone leaving), the picture is searched
// whole at once, as the first one. The faces returned are those found in the picture, largest first,
// a face found twice once.
//
// Thread: one thread at a time, like FaceDetector; the scans are used from that thread.
class TrackingFaceSearch {
public:
    TrackingFaceSearch(FaceScan &wide, FaceScan &narrow, int coarseHeight, int fineHeight, int maximumWidth);

    QList<QRectF> detectFaces(const QImage &picture);

    // Columns and rows of the fine search's tiles.
    static constexpr int tileColumns = 4;
    static constexpr int tileRows = 2;

private:
    QList<QRectF> searchWhole(const QImage &picture);
    QList<QRectF> searchStep(const QImage &picture, int step);
    QList<QRectF> searchAround(const QImage &picture, const QRectF &face);

    FaceScan &wide_;
    FaceScan &narrow_;
    int coarseHeight_ = 0;
    int fineHeight_ = 0;
    int maximumWidth_ = 0;

    QSize pictureSize_;
    QList<QRectF> knownFaces_;
    int picturesSinceStep_ = 0;
    int nextStep_ = 0;
};

// The part `region` of `picture` (pixels) as a grey picture of `size`, averaged down (or enlarged)
// from the picture's own pixels. Any thread.
QImage greyRegion(const QImage &picture, QRect region, QSize size);
