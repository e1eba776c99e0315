#pragma once

#include "playermodel.h"
#include "playervideosource.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The model's player as the display view reads it: the engine's core, its item number and picture size,
// as the engine reports them. The view's render-context report goes to the engine, which starts loading
// files only once they can be shown.
//
// Main thread only. The model is not owned and is followed weakly. With an engine that draws no
// picture, mpvHandle() is null and nothing is drawn.
class EngineVideoSource final : public PlayerVideoSource {
    Q_OBJECT

public:
    explicit EngineVideoSource(PlayerModel *model, QObject *parent = nullptr);
    ~EngineVideoSource() override;

    mpv_handle *mpvHandle() const override;
    std::uint64_t currentItemId() const override;
    QSizeF presentationSize() const override { return presentationSize_; }
    void setRenderContextReady(bool isReady) override;
    PlayerEngine *engine() const override;

    // Reads the player's current item and picture size again.
    void refresh();

private:
    QPointer<PlayerModel> model_;
    QPointer<PlayerEngine> engine_;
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
    Q_PROPERTY(bool showsWebPlayer READ showsWebPlayer NOTIFY stateChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY stateChanged)
    Q_PROPERTY(bool showsBufferingIndicator READ showsBufferingIndicator NOTIFY stateChanged)
    // What the indicator says: "Buffering…", or "Reconnecting…" while a live stream that broke off
    // is being opened again.
    Q_PROPERTY(QString bufferingText READ bufferingText NOTIFY stateChanged)

public:
    explicit PlayerSurfaceModel(QObject *parent = nullptr);
    ~PlayerSurfaceModel() override;

    PlayerModel *model() const { return model_; }
    void setModel(PlayerModel *model);
    PlayerVideoSource *videoSource() const { return videoSource_; }

    // Video-service content is shown by the web player instead of the native picture.
    bool showsWebPlayer() const { return showsWebPlayer_; }
    // Nothing is loaded: no current item and no video-service content.
    bool showsEmptyState() const { return showsEmptyState_; }
    // Only a live stream that is buffering shows the indicator; files and other streams never do.
    bool showsBufferingIndicator() const { return showsBufferingIndicator_; }
    QString bufferingText() const { return bufferingText_; }

    // The empty state's action: the model's file chooser.
    Q_INVOKABLE void openMedia();

signals:
    void modelChanged();
    void stateChanged();

private:
    void updateState();

    QPointer<PlayerModel> model_;
    EngineVideoSource *videoSource_ = nullptr;
    QList<QMetaObject::Connection> modelConnections_;
    bool showsWebPlayer_ = false;
    bool showsEmptyState_ = true;
    bool showsBufferingIndicator_ = false;
    QString bufferingText_ = QStringLiteral("Buffering…");
};
