/*
 * Works out where the crop column and the picture go, and translates such a layout into mpv's
 * terms. playerFrameGeometry places the column in the view and the picture item in the column;
 * shownPictureRect takes that result and finds the rectangle the picture covers once it fills the
 * item. mpvPicturePlacement expresses a rectangle in window pixels as margins, scale and pan, and
 * mpvPlacementArea reads those margins back as whole pixels. No state is kept between calls.
 */
#include "playerframegeometry.h"

#include <algorithm>
#include <cmath>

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
        // 9 * 0.0625 is 9/16: a view 1600 high gets a column 900 wide. If that view is only 800
        // wide, the column starts at (800 − 900) / 2 = −50.
        const double columnWidth = viewHeight * 9 * 0.0625;
        geometry.cropRect = QRectF((viewWidth - columnWidth) / 2, 0, columnWidth, viewHeight);
        geometry.cropClips = true;
    }
    const double cropWidth = geometry.cropRect.width();
    const double cropHeight = geometry.cropRect.height();

    // For a 900 × 1600 column the item is 1600 × 900 at (−350, 350); its centre (450, 800) is the
    // column's, so the turn makes it cover the column exactly. The early return means that neither
    // pan nor zoom applies here.
    if (mode == PortraitDisplayMode::rotate) {
        // The picture item is the column turned on its side; a clockwise quarter turn about its centre
        // stands it up in the column.
        geometry.playerRect = QRectF(cropWidth * 0.5 - cropHeight * 0.5, cropHeight * 0.5 - cropWidth * 0.5,
                                     cropHeight, cropWidth);
        geometry.playerRotationDegrees = 90;
        return geometry;
    }

    // The column itself stays the frame in modes that do not reframe, and while the picture's size
    // is unknown; shownPictureRect derives the fill from it.
    QRectF frame(0, 0, cropWidth, cropHeight);
    const bool isReframed = mode == PortraitDisplayMode::manual || mode == PortraitDisplayMode::smart;
    const double pictureWidth = presentationSize.width();
    const double pictureHeight = presentationSize.height();
    if (isReframed && pictureWidth > 0 && pictureHeight > 0) {
        const double pictureAspect = pictureWidth / pictureHeight;
        const double cropAspect = cropWidth / std::max(cropHeight, 1.0);
        // A picture wider than the column matches its height and is panned over the excess. 16:9
        // in 900 × 1600 is about 2844 wide, an overflow of 1944: pan 0 gives x = −972, +1 gives 0
        // and −1 gives −1944.
        if (pictureAspect > cropAspect) {
            const double scaledWidth = pictureAspect * cropHeight;
            const double overflow = std::max(scaledWidth - cropWidth, 0.0);
            frame = QRectF(horizontalPan * overflow * 0.5 - overflow * 0.5, 0, scaledWidth, cropHeight);
        } else {
            // A narrower picture matches the column's width, its excess height is split evenly and
            // the pan has no effect. Aspect 0.5 in 900 × 1600 gives a height of 1800 and y = −100.
            // The floor of 0.01 bounds the height for extremely thin pictures.
            const double scaledHeight = cropWidth / std::max(pictureAspect, 0.01);
            frame = QRectF(0, -(scaledHeight - cropHeight) * 0.5, cropWidth, scaledHeight);
        }
    }

    // Zooming comes after the pan, which is measured on the unzoomed overflow. With k = 0.13 each
    // side moves out by 6.5% of the frame: 900 wide at x = 0 becomes 1017 wide at x = −58.5.
    if (mode != PortraitDisplayMode::normal) {
        const double k = portraitZoomFactor - 1;
        frame = QRectF(frame.x() - frame.width() * k / 2, frame.y() - frame.height() * k / 2,
                       frame.width() + frame.width() * k, frame.height() + frame.height() * k);
    }
    geometry.playerRect = frame;
    return geometry;
}

namespace {

// The rectangle of `aspect` (width over height) that covers `bounds`, centred on it.
QRectF aspectFill(const QRectF &bounds, double aspect)
{
    // Bounds too narrow for the aspect keep their height and grow in width; otherwise the width is
    // kept and the height grows. The tiny minimum avoids dividing by a zero height.
    if (bounds.width() / std::max(bounds.height(), 1e-9) < aspect) {
        const double width = bounds.height() * aspect;
        return QRectF(bounds.center().x() - width / 2, bounds.y(), width, bounds.height());
    }
    const double height = bounds.width() / aspect;
    return QRectF(bounds.x(), bounds.center().y() - height / 2, bounds.width(), height);
}

} // namespace

QRectF shownPictureRect(const PlayerFrameGeometry &geometry, QSizeF presentationSize)
{
    if (presentationSize.width() <= 0 || presentationSize.height() <= 0)
        return QRectF();
    const QRectF &item = geometry.playerRect;
    if (geometry.playerRotationDegrees == 0)
        return aspectFill(item, presentationSize.width() / presentationSize.height());
    // A quarter turn about the item's centre swaps its extent and the picture's.
    const QRectF turned(item.center().x() - item.height() / 2, item.center().y() - item.width() / 2,
                        item.height(), item.width());
    // The aspect is inverted as well: a 1920 × 1080 picture standing up is 1080 / 1920 = 0.5625
    // wide for each unit of height.
    return aspectFill(turned, presentationSize.height() / presentationSize.width());
}

MpvPicturePlacement mpvPicturePlacement(QSize windowSize, QRectF area, QRectF pictureRect,
                                        QSizeF presentationSize, int rotationDegrees)
{
    MpvPicturePlacement placement;
    placement.rotationDegrees = rotationDegrees;
    // At least 1, so that the margins never divide by zero and the clamps below keep their lower
    // bound at or under their upper one.
    const double windowWidth = std::max(windowSize.width(), 1);
    const double windowHeight = std::max(windowSize.height(), 1);
    // Whole pixels, at least one, inside the window.
    const double left = std::clamp(std::round(area.left()), 0.0, windowWidth - 1);
    const double top = std::clamp(std::round(area.top()), 0.0, windowHeight - 1);
    // `left` is at most windowWidth − 1, so left + 1 still fits in the window and the area cannot
    // collapse.
    const double right = std::clamp(std::round(area.right()), left + 1, windowWidth);
    const double bottom = std::clamp(std::round(area.bottom()), top + 1, windowHeight);
    // mpv truncates fraction × size to whole pixels: a quarter pixel more keeps the rounding exact.
    placement.marginLeft = left > 0 ? (left + 0.25) / windowWidth : 0;
    // With top = 100 in a window 1080 high, 100.25 / 1080 × 1080 truncates to 100 despite rounding
    // errors, where 100 / 1080 might come back as 99. An edge flush with the window gets exactly
    // 0.
    placement.marginTop = top > 0 ? (top + 0.25) / windowHeight : 0;
    placement.marginRight = right < windowWidth ? (windowWidth - right + 0.25) / windowWidth : 0;
    placement.marginBottom = bottom < windowHeight ? (windowHeight - bottom + 0.25) / windowHeight : 0;

    // 90 and 270 both leave 90 here and swap the picture's sides; 0 and 180 do not.
    const bool isTurned = rotationDegrees % 180 == 90;
    const double pictureWidth = isTurned ? presentationSize.height() : presentationSize.width();
    const double pictureHeight = isTurned ? presentationSize.width() : presentationSize.height();
    // The margins are already set; the default scale, pan and panscan of 1 then let mpv fill the
    // area by itself.
    if (pictureWidth <= 0 || pictureHeight <= 0 || pictureRect.isEmpty())
        return placement;

    // mpv first fits the (turned) picture into the area, then scales that fit and offsets it from the
    // area's centre.
    const double areaWidth = right - left;
    const double areaHeight = bottom - top;
    const double aspect = pictureWidth / pictureHeight;
    // A 16:9 picture in a 900 × 1600 area fits at 900 × 506.25. Showing it 2844 × 1600 then takes
    // a scale of about 3.16 both ways. panscan must be 0, or mpv would scale from the filled size
    // instead.
    const bool fitsWidth = areaWidth / areaHeight < aspect;
    const double fitWidth = fitsWidth ? areaWidth : areaHeight * aspect;
    const double fitHeight = fitsWidth ? areaWidth / aspect : areaHeight;
    placement.panscan = 0;
    placement.scaleX = pictureRect.width() / fitWidth;
    placement.scaleY = pictureRect.height() / fitHeight;
    // mpv accepts offsets of up to three picture sizes; a picture that far off shows nothing anyway.
    placement.panX = std::clamp(
        (pictureRect.left() - left - (areaWidth - pictureRect.width()) / 2) / pictureRect.width(), -3.0, 3.0);
    // This is the distance between the two centres over the picture's height: 1800 high at top 0
    // in an area of 1600 from 0 gives (0 + 100) / 1800 ≈ 0.056.
    placement.panY =
        std::clamp((pictureRect.top() - top - (areaHeight - pictureRect.height()) / 2) / pictureRect.height(),
                   -3.0, 3.0);
    return placement;
}

QRect mpvPlacementArea(const MpvPicturePlacement &placement, QSize windowSize)
{
    const auto pixels = [](double fraction, int size) {
        return int(std::floor(fraction * size));
    };
    const int left = pixels(placement.marginLeft, windowSize.width());
    const int top = pixels(placement.marginTop, windowSize.height());
    const int right = windowSize.width() - pixels(placement.marginRight, windowSize.width());
    const int bottom = windowSize.height() - pixels(placement.marginBottom, windowSize.height());
    // QRect's two-point constructor includes the bottom-right pixel, hence the − 1.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}
