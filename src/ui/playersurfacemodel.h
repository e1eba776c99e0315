#pragma once

#include "playerlayerview.h"
#include "playermodel.h"
#include "playervideosource.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class MpvPlayerEngine;
class PlayerVideoItem;

// The model's player as the display view reads it. It follows the player's current item and picture
// size through the model's updates (every periodic tick and every title change), and tells the
// libmpv engine when the picture's render context exists, so the engine starts loading files only
// once they can be shown.
//
// Main thread only. Neither the model nor the picture is owned; both are followed weakly. With a
// player that is not the libmpv engine (tests), mpvHandle() is null and nothing is drawn.
class EngineVideoSource final : public PlayerVideoSource {
    Q_OBJECT

public:
    explicit EngineVideoSource(PlayerModel *model, QObject *parent = nullptr);
    ~EngineVideoSource() override;

    mpv_handle *mpvHandle() const override;
    std::uint64_t currentItemId() const override { return currentItemId_; }
    QSizeF presentationSize() const override { return presentationSize_; }

    // The picture item whose render context the engine waits for; null to let go of it.
    void followPicture(PlayerVideoItem *picture);

    // Reads the player's current item and picture size again.
    void refresh();

private:
    void updateRenderContextReady();

    QPointer<PlayerModel> model_;
    QPointer<MpvPlayerEngine> engine_;
    QPointer<PlayerVideoItem> picture_;
    QMetaObject::Connection pictureConnection_;
    bool hadItem_ = false;
    QUrl itemAddress_;
    std::uint64_t currentItemId_ = 0;
    std::uint64_t nextItemId_ = 1;
    QSizeF presentationSize_;
};

// What the player surface shows: the picture (native or the web player), the empty state and the
// buffering indicator, and the open command of its empty state.
//
// Main thread only. The model is not owned.
class PlayerSurfaceModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlayerModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(PlayerVideoSource *videoSource READ videoSource NOTIFY modelChanged)
    // The view that shows the native picture; its picture's render context gates loading.
    Q_PROPERTY(PlayerLayerView *layerView READ layerView WRITE setLayerView NOTIFY layerViewChanged)
    Q_PROPERTY(bool showsWebPlayer READ showsWebPlayer NOTIFY stateChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY stateChanged)
    Q_PROPERTY(bool showsBufferingIndicator READ showsBufferingIndicator NOTIFY stateChanged)

public:
    explicit PlayerSurfaceModel(QObject *parent = nullptr);
    ~PlayerSurfaceModel() override;

    PlayerModel *model() const { return model_; }
    void setModel(PlayerModel *model);
    PlayerVideoSource *videoSource() const { return videoSource_; }
    PlayerLayerView *layerView() const { return layerView_; }
    void setLayerView(PlayerLayerView *view);

    // Video-service content is shown by the web player instead of the native picture.
    bool showsWebPlayer() const { return showsWebPlayer_; }
    // Nothing is loaded: no current item and no video-service content.
    bool showsEmptyState() const { return showsEmptyState_; }
    // Only a live stream that is buffering shows the indicator; files and other streams never do.
    bool showsBufferingIndicator() const { return showsBufferingIndicator_; }

    // The empty state's action: the model's file chooser.
    Q_INVOKABLE void openMedia();

signals:
    void modelChanged();
    void layerViewChanged();
    void stateChanged();

private:
    void updateState();
    void attachPicture();

    QPointer<PlayerModel> model_;
    EngineVideoSource *videoSource_ = nullptr;
    QPointer<PlayerLayerView> layerView_;
    QList<QMetaObject::Connection> modelConnections_;
    bool showsWebPlayer_ = false;
    bool showsEmptyState_ = true;
    bool showsBufferingIndicator_ = false;
};
