#include "playerframegeometry.h"

#include <algorithm>

PlayerFrameGeometry playerFrameGeometry(PortraitDisplayMode mode, QSizeF viewSize, QSizeF presentationSize,
                                        double horizontalPan)
{
    const double viewWidth = viewSize.width();
    const double viewHeight = viewSize.height();

    PlayerFrameGeometry geometry;
    if (mode == PortraitDisplayMode::normal) {
        geometry.cropRect = QRectF(0, 0, viewWidth, viewHeight);
        geometry.cropClips = false;
    } else {
        const double columnWidth = viewHeight * 9 * 0.0625;
        geometry.cropRect = QRectF((viewWidth - columnWidth) / 2, 0, columnWidth, viewHeight);
        geometry.cropClips = true;
    }
    const double cropWidth = geometry.cropRect.width();
    const double cropHeight = geometry.cropRect.height();

    if (mode == PortraitDisplayMode::rotate) {
        // The picture item is the column turned on its side; a clockwise quarter turn about its centre
        // stands it up in the column.
        geometry.playerRect = QRectF(cropWidth * 0.5 - cropHeight * 0.5, cropHeight * 0.5 - cropWidth * 0.5,
                                     cropHeight, cropWidth);
        geometry.playerRotationDegrees = 90;
        return geometry;
    }

    QRectF frame(0, 0, cropWidth, cropHeight);
    const bool isReframed = mode == PortraitDisplayMode::manual || mode == PortraitDisplayMode::smart;
    const double pictureWidth = presentationSize.width();
    const double pictureHeight = presentationSize.height();
    if (isReframed && pictureWidth > 0 && pictureHeight > 0) {
        const double pictureAspect = pictureWidth / pictureHeight;
        const double cropAspect = cropWidth / std::max(cropHeight, 1.0);
        if (pictureAspect > cropAspect) {
            const double scaledWidth = pictureAspect * cropHeight;
            const double overflow = std::max(scaledWidth - cropWidth, 0.0);
            frame = QRectF(horizontalPan * overflow * 0.5 - overflow * 0.5, 0, scaledWidth, cropHeight);
        } else {
            const double scaledHeight = cropWidth / std::max(pictureAspect, 0.01);
            frame = QRectF(0, -(scaledHeight - cropHeight) * 0.5, cropWidth, scaledHeight);
        }
    }

    if (mode != PortraitDisplayMode::normal) {
        const double k = portraitZoomFactor - 1;
        frame = QRectF(frame.x() - frame.width() * k / 2, frame.y() - frame.height() * k / 2,
                       frame.width() + frame.width() * k, frame.height() + frame.height() * k);
    }
    geometry.playerRect = frame;
    return geometry;
}
