#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

// Finds the faces in a picture.
//
// Boxes are normalised to the picture: x and width are fractions of its width measured from its left
// edge, y and height fractions of its height measured from its top edge. They come in the detector's
// own order. A picture the detector cannot read (null, too small) has no faces.
//
// Thread: an implementation is created on one thread, then called from one other thread at a time (the
// face-tracking worker) and destroyed on either; it need not be reentrant.
class FaceDetector {
public:
    virtual ~FaceDetector() = default;
    virtual QList<QRectF> detectFaces(const QImage &picture) = 0;
};
