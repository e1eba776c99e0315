#pragma once

#include "playerframegeometry.h"
#include "playersurfaceregistry.h"
#include "portraitdisplaymode.h"

#include <QPointer>
#include <QQuickItem>

#include <cstdint>
#include <memory>

// The parts of an item painted black (empty rectangles paint nothing).
struct BlackRectangles {
    QRectF first;
    QRectF second;
};

class FaceDetector;
class PlayerFrameOutput;
class PlayerVideoItem;
class PlayerVideoSource;
class QTimer;
class SmartReframeTracker;

// The view that shows the picture of the one player and applies the display mode. Three levels of
// items, all on black: the view itself (clipping its children), the crop column, and the picture
// (hidden while there is no current item or no picture). The view and the column paint black only
// where nothing above them draws, so that no pixel is filled twice. updatePlayerFrame() is the only
// place that sets their geometry; it runs on every geometry change of the view, mode change, pan change
// and change of the picture's size.
//
// Drawing: whenever nothing the window draws before the view lands where the picture goes, mpv draws
// the picture straight into the window and places it itself, following the items' geometry (checked
// before every frame of the window); otherwise the picture goes through a texture. In Qt Quick's
// software scene graph mpv always converts straight into the window's image (SoftwarePictureNode).
//
// Mouse: a double click toggles the window's full screen; any other press posts playerSurfaceClicked,
// then drags the picture horizontally in `manual`, and in every other mode moves the window once the
// pointer has gone the platform's drag distance with the button held.
//
// Main thread only. The view does not own the player; it follows the player's destruction.
class PlayerNotifications;

class PlayerHostingView : public QQuickItem, public PlayerRecordingSurface {
    Q_OBJECT

public:
    explicit PlayerHostingView(QQuickItem *parent = nullptr);
    ~PlayerHostingView() override;

    // Binds the player and keeps a frame output attached to its current item. Cheap while the item is
    // unchanged.
    void setPlayer(PlayerVideoSource *player);
    PlayerVideoSource *player() const { return player_; }

    // Where a click on the picture is announced (none: nowhere). It must outlive the view or be
    // destroyed first.
    void setNotifications(PlayerNotifications *notifications);

    PortraitDisplayMode displayMode() const { return displayMode_; }
    void setDisplayMode(PortraitDisplayMode mode);

    // The full-screen flag of the player surface; the geometry does not depend on it.
    bool fillScreen() const { return fillScreen_; }
    void setFillScreen(bool fillScreen) { fillScreen_ = fillScreen; }

    // −1 shows the picture's right edge, 0 its centre, +1 its left edge (in `manual` and `smart`).
    double horizontalPan() const { return horizontalPan_; }
    // Clamped to [−1, +1]; lays the picture out again.
    void setHorizontalPan(double pan);

    // Lays out the crop column and the picture for the current mode, size and pan. Allocates nothing.
    void updatePlayerFrame();

    // The frame source for face tracking: attached to the player's current item, or unattached.
    PlayerFrameOutput *frameOutput() const { return frameOutput_.get(); }

    QQuickItem *cropItem() const { return cropItem_; }
    PlayerVideoItem *pictureItem() const { return pictureItem_; }

    // Face tracking in `smart`: the timer exists exactly while the mode is `smart`, and each of its
    // ticks runs trackLargestFace(). A tick hands the newest new picture to the tracker (which copies
    // it and finds its faces away from the main thread) and, when the faces come back, moves the pan
    // toward the largest one. Public so that tests and measurements can tick without waiting.
    const QTimer *smartTimer() const { return smartTimer_.get(); }
    void trackLargestFace();
    SmartReframeTracker *smartReframeTracker() const { return smartTracker_; }
    // Replaces the face detector (dlib's by default); a detection under way is dropped.
    void setFaceDetector(std::unique_ptr<FaceDetector> detector);

    QQuickItem *recordingView() const override;
    QRectF recordingRectInView() const override;

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    // Keeps the face-tracking timer alive exactly while the mode is `smart`.
    void updateSmartTimer();
    void followLargestFace(const QList<QRectF> &facesLargestFirst);
    void followCurrentItem();
    // The part of the window, in the scene's coordinates, where the picture may show: the column cut
    // by the view and every clipping ancestor. Empty when mpv cannot draw there under the scene (the
    // view turned, scaled or faded, or something drawn before the view covering part of it).
    QRectF directDrawingArea() const;
    // Lets mpv draw straight into the window wherever nothing drawn before the view covers the picture.
    void updateDirectDrawing();
    // Checks the way of drawing before every frame of `playerWindow` (none: no window).
    void followWindow(QQuickWindow *playerWindow);

    PlayerFrameGeometry geometry_;
    bool showsPicture_ = false;
    BlackRectangles blackRectangles_;
    QQuickItem *cropItem_ = nullptr;
    PlayerVideoItem *pictureItem_ = nullptr;
    // Above the picture: black over the whole view while the current item shows no picture yet.
    QQuickItem *cover_ = nullptr;
    PortraitDisplayMode displayMode_ = PortraitDisplayMode::normal;
    bool fillScreen_ = false;
    double horizontalPan_ = 0;
    std::unique_ptr<QTimer> smartTimer_;
    SmartReframeTracker *smartTracker_ = nullptr;
    std::unique_ptr<PlayerFrameOutput> frameOutput_;
    std::uint64_t observedItemId_ = 0;
    QPointer<PlayerVideoSource> player_;
    QPointer<PlayerNotifications> notifications_;
    QMetaObject::Connection itemConnection_;
    QMetaObject::Connection sizeConnection_;
    QMetaObject::Connection destroyedConnection_;
    QMetaObject::Connection frameConnection_;

    bool isDragging_ = false;
    bool isMovePending_ = false;
    QPointF pressGlobalPosition_;
    double dragStartX_ = 0;
    double dragStartPan_ = 0;
};
