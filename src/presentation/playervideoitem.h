#pragma once

#include <QQuickItem>

#include <memory>

struct mpv_handle;
struct PictureUpdateRelay;

// Draws the picture of one mpv core through mpv's OpenGL render API. The picture fills the item and
// keeps its aspect; what overflows is cut at the item's edges (aspect fill).
//
// Threads: the item is used on the main thread. The render context is created, used and freed on the
// scene graph's render thread only; that thread never calls the core's client API. mpv's "new frame"
// callback only schedules an update of the item, and a frame is drawn only when mpv has a new one or
// the item's pixel size changed.
//
// Cost: by default mpv draws each new frame once, into a texture of the item's pixel size, which the
// scene graph then draws as an opaque quad (one more pass over the pixels). While drawsDirectly is set,
// mpv draws into the window's back buffer instead, with no texture and no second pass; as the window
// clears its back buffer for every frame, mpv then draws the current picture in each frame the window
// renders (a new video frame, or any other change in the window).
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

    mpv_handle *player() const { return m_player; }
    // Sets the core to draw. Also makes the core scale the picture to fill (panscan).
    void setPlayer(mpv_handle *player);

    // Whether the render context for the current core exists. Start loading a file only once it does:
    // mpv's libmpv video output fails to open without one.
    bool isRenderContextReady() const { return m_isRenderContextReady; }

    // Draw straight into the window's back buffer, under everything else the window shows. Only for
    // an item that covers the whole window unrotated and unclipped, outside any layer (layer.enabled,
    // ShaderEffectSource), with nothing opaque behind it that should show: the owner checks that
    // (PlayerHostingView does, in `normal`).
    bool drawsDirectly() const { return m_drawsDirectly; }
    void setDrawsDirectly(bool drawsDirectly);

signals:
    void isRenderContextReadyChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    friend struct PictureUpdateRelay;
    void setRenderContextReady(mpv_handle *player, bool isReady);

    mpv_handle *m_player = nullptr;
    bool m_isRenderContextReady = false;
    bool m_drawsDirectly = false;
    std::shared_ptr<PictureUpdateRelay> m_relay;
};
