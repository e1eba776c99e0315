#pragma once

#include "playerframegeometry.h"

#include <QColor>
#include <QQuickItem>

#include <array>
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
// Cost (see Drawing): converted in software, mpv converts each new frame once, only the part of the
// picture the window shows, at the window's pixel size and upright (turned on the way into the
// texture), and each frame of the window copies that in: straight into the back buffer before the scene
// while drawsDirectly is set, else drawn by the scene pixel for pixel. Through OpenGL while
// drawsDirectly is set, the picture goes straight into the window's back buffer before the scene, and
// mpv places it itself (directPlacement: margins, scale, pan, turn); everything outside the placement's
// area keeps the window's colour; mpv draws the current picture in each frame the window renders, with
// no texture and no second pass. Otherwise each new frame is drawn once into a texture of the item's
// pixel size, which the scene graph then draws as an opaque quad wherever the item is (one more pass
// over the pixels).
//
// Ownership: the item does not own the core. The render context goes with the item's scene graph node,
// so the core must stay alive until that node is gone: destroy the window (or the item, then let the
// window render once) before mpv_terminate_destroy(). Setting another handle, or null, frees the old
// render context at the next frame. The windows use the OpenGL scene graph or Qt Quick's software one
// (QQuickWindow::setGraphicsApi); in the software one mpv converts straight into the window's image
// (Drawing::painted, see SoftwarePictureNode).
class PlayerVideoItem : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(bool isRenderContextReady READ isRenderContextReady NOTIFY isRenderContextReadyChanged)

public:
    // How the picture reaches the window.
    enum class Drawing {
        texture, // drawn into a texture of the item's size, which the scene draws with the item
        direct,  // straight into the window, under the scene: drawn by mpv through OpenGL, or converted
                 // in software (only the part shown) and copied in as rows
        copy,    // converted in software, only the part shown, into a texture the scene draws pixel for
                 // pixel
        painted, // Qt Quick's software scene graph: converted straight into the window's image, only
                 // the part shown (see SoftwarePictureNode)
    };
    Q_ENUM(Drawing)

    // The part of the picture that shows in the window, where the picture is converted in software.
    struct ShownPart {
        // Where it shows, in window pixels.
        QRect area;
        // The same rectangle in the item's coordinates.
        QRectF rectInItem;
        // Clockwise quarter turns of the item in the window (0 to 3).
        int quarterTurns = 0;
        // What mpv converts: the part in the item's own orientation, in pixels (the area's size,
        // transposed for an odd number of turns), and how it places the picture in it.
        QSize convertedSize;
        MpvPicturePlacement placement;
        // Where the rectangle's top left, top right, bottom left and bottom right corners fall in the
        // upright texture of the area (0 to 1).
        std::array<QPointF, 4> textureCorners;

        friend bool operator==(const ShownPart &, const ShownPart &) = default;
    };

    explicit PlayerVideoItem(QQuickItem *parent = nullptr);
    ~PlayerVideoItem() override;

    mpv_handle *player() const { return player_; }
    // Sets the core to draw. The item sets the core's picture placement options (panscan, video-zoom,
    // video-pan-*, video-scale-*, video-margin-ratio-*, video-rotate, background) from then on.
    void setPlayer(mpv_handle *player);

    // Whether the windows draw without OpenGL, through Qt Quick's software scene graph: the picture is
    // then always converted in software and painted (Drawing::painted).
    static bool drawsWithoutOpenGL();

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
    bool isDrawingDirectly() const { return drawing_ == Drawing::direct; }
    Drawing drawing() const { return drawing_; }
    // Where mpv puts the picture while drawing directly, and the colour of the rest of the window.
    // Cheap when nothing changed: only changed values go to the core, without waiting for it.
    void setDirectPlacement(const MpvPicturePlacement &placement, QColor background);

    // The size of the picture as shown before any turn (empty while not known), with which the item
    // works out its shown part.
    void setPresentationSize(QSizeF size);
    // Works out again which part of the picture the window shows, and where. Call it before each frame
    // of the window (it follows every move of the item and its clipping ancestors); cheap when nothing
    // changed.
    void updateShownPart();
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
    // The part shown where the item is upright or turned by quarter turns and unscaled in the window;
    // nothing otherwise, or where none of it shows.
    std::optional<ShownPart> computeShownPart() const;

    mpv_handle *player_ = nullptr;
    bool isRenderContextReady_ = false;
    bool drawsDirectly_ = false;
    Drawing drawing_ = Drawing::texture;
    // Whether the render context converts the picture on the CPU (see PlayerVideoItem.cpp).
    bool convertsInSoftware_ = false;
    MpvPicturePlacement directPlacement_;
    QColor directBackground_ = Qt::black;
    QSizeF presentationSize_;
    std::optional<ShownPart> shownPart_;
    // What the core was last told; nothing for a core not told anything yet.
    std::optional<MpvPicturePlacement> sentPlacement_;
    QColor sentBackground_;
    std::shared_ptr<PictureUpdateRelay> relay_;
    QMetaObject::Connection windowSizeConnections_[2];
};
