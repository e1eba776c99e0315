#pragma once

#include "playerframegeometry.h"

#include <QColor>
#include <QQuickItem>

#include <memory>
#include <optional>

struct mpv_handle;
struct PictureUpdateRelay;

// Draws the picture of one mpv core through mpv's render API. The picture fills the item and keeps its
// aspect; what overflows is cut at the item's edges (aspect fill). Where OpenGL runs on a graphics
// processor, mpv converts and scales the picture with its own OpenGL shaders; on a software rasteriser
// (llvmpipe) it converts on the CPU into memory, which then goes into a texture (see
// PictureConversion).
//
// Threads: the item is used on the main thread. The render context is created, used and freed on the
// scene graph's render thread only (a software one may have been made earlier on the main thread, see
// PreparedRenderContext, and is taken over there); that thread never calls the core's client API.
// mpv's "new frame" callback only schedules an update of the item, and a frame is converted only when
// mpv has a new one or the item's pixel size changed.
//
// Cost: while drawsDirectly is set, the picture goes straight into the window's back buffer before the
// scene, and mpv places it itself (directPlacement: margins, scale, pan, turn); everything outside the
// placement's area keeps the window's colour. Through OpenGL, mpv draws the current picture in each
// frame the window renders (a new video frame, or any other change in the window), with no texture and
// no second pass; converted in software, each new frame of the area is converted once and each frame of
// the window copies it in. Otherwise each new frame is drawn once into a texture of the item's pixel
// size, which the scene graph then draws as an opaque quad wherever the item is (one more pass over the
// pixels).
//
// Ownership: the item does not own the core. The render context goes with the item's scene graph node,
// so the core must stay alive until that node is gone: destroy the window (or the item, then let the
// window render once) before mpv_terminate_destroy(). Setting another handle, or null, frees the old
// render context at the next frame. The window must use the OpenGL scene graph
// (QQuickWindow::setGraphicsApi).
class PlayerVideoItem : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(bool isRenderContextReady READ isRenderContextReady NOTIFY isRenderContextReadyChanged)

public:
    explicit PlayerVideoItem(QQuickItem *parent = nullptr);
    ~PlayerVideoItem() override;

    mpv_handle *player() const { return player_; }
    // Sets the core to draw. The item sets the core's picture placement options (panscan, video-zoom,
    // video-pan-*, video-scale-*, video-margin-ratio-*, video-rotate, background) from then on.
    void setPlayer(mpv_handle *player);

    // Whether the render context for the current core exists. Start loading a file only once it does:
    // mpv's libmpv video output fails to open without one.
    bool isRenderContextReady() const { return isRenderContextReady_; }

    // Draw straight into the window's back buffer, under everything else the window shows, where
    // directPlacement puts the picture. Only for an item outside any layer (layer.enabled,
    // ShaderEffectSource), with nothing drawn before it where the picture goes: the owner checks that
    // (PlayerHostingView does). An invisible item draws nothing. Where mpv converts the picture in
    // software (see PictureConversion), a turned picture still goes through a texture.
    bool drawsDirectly() const { return drawsDirectly_; }
    void setDrawsDirectly(bool drawsDirectly);
    // Whether the picture is drawn directly now: as asked, unless the conversion cannot place it so.
    bool isDrawingDirectly() const { return isDrawingDirectly_; }
    // Where mpv puts the picture while drawing directly, and the colour of the rest of the window.
    // Cheap when nothing changed: only changed values go to the core, without waiting for it.
    void setDirectPlacement(const MpvPicturePlacement &placement, QColor background);

signals:
    void isRenderContextReadyChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    friend struct PictureUpdateRelay;
    void setRenderContextReady(mpv_handle *player, bool isReady, bool convertsInSoftware);
    // Tells the core the placement of the way of drawing in force.
    void sendPlacement();
    void updateWayOfDrawing();

    mpv_handle *player_ = nullptr;
    bool isRenderContextReady_ = false;
    bool drawsDirectly_ = false;
    bool isDrawingDirectly_ = false;
    // Whether the render context converts the picture on the CPU (see PlayerVideoItem.cpp).
    bool convertsInSoftware_ = false;
    MpvPicturePlacement directPlacement_;
    QColor directBackground_ = Qt::black;
    // What the core was last told; nothing for a core not told anything yet.
    std::optional<MpvPicturePlacement> sentPlacement_;
    QColor sentBackground_;
    std::shared_ptr<PictureUpdateRelay> relay_;
    QMetaObject::Connection windowSizeConnections_[2];
};
