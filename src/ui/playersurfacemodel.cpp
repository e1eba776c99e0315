#include "playersurfacemodel.h"

#include "mpvplayerengine.h"
#include "playerhostingview.h"
#include "playerlayerview.h"
#include "playermodel.h"
#include "playervideoitem.h"

EngineVideoSource::EngineVideoSource(PlayerModel *model, QObject *parent)
    : PlayerVideoSource(parent)
    , model_(model)
    , engine_(model ? qobject_cast<MpvPlayerEngine *>(model->player()) : nullptr)
{
    if (!model)
        return;
    connect(model->player(), &PlayerEngine::periodicTick, this, &EngineVideoSource::refresh);
    // Opening and stopping change the title around the change of item: look once they are done.
    connect(model, &PlayerModel::titleChanged, this, &EngineVideoSource::refresh, Qt::QueuedConnection);
    connect(model, &PlayerModel::isPlayingChanged, this, &EngineVideoSource::refresh, Qt::QueuedConnection);
    connect(model, &PlayerModel::videoAspectRatioChanged, this, &EngineVideoSource::refresh);
    refresh();
}

EngineVideoSource::~EngineVideoSource()
{
    followPicture(nullptr);
}

mpv_handle *EngineVideoSource::mpvHandle() const
{
    return engine_ ? engine_->handle() : nullptr;
}

void EngineVideoSource::followPicture(PlayerVideoItem *picture)
{
    if (picture == picture_)
        return;
    disconnect(pictureConnection_);
    picture_ = picture;
    if (picture)
        pictureConnection_ = connect(picture, &PlayerVideoItem::isRenderContextReadyChanged, this,
                                     &EngineVideoSource::updateRenderContextReady);
    updateRenderContextReady();
}

void EngineVideoSource::updateRenderContextReady()
{
    if (engine_)
        engine_->setRenderContextReady(picture_ && picture_->isRenderContextReady());
}

void EngineVideoSource::refresh()
{
    PlayerEngine *player = model_ ? model_->player() : nullptr;
    const bool hasItem = player && player->hasCurrentItem();
    const QUrl address = hasItem ? player->currentItemAddress() : QUrl();
    // A new address, or an item after none, is a new item; the same address playing on is not.
    if (hasItem != hadItem_ || address != itemAddress_) {
        hadItem_ = hasItem;
        itemAddress_ = address;
        currentItemId_ = hasItem ? nextItemId_++ : 0;
        emit currentItemIdChanged();
    }
    const QSizeF size = hasItem ? QSizeF(player->itemPresentationSize()) : QSizeF();
    if (size != presentationSize_) {
        presentationSize_ = size;
        emit presentationSizeChanged();
    }
}

PlayerSurfaceModel::PlayerSurfaceModel(QObject *parent)
    : QObject(parent)
{
}

PlayerSurfaceModel::~PlayerSurfaceModel() = default;

void PlayerSurfaceModel::setModel(PlayerModel *model)
{
    if (model == model_)
        return;
    for (const auto &connection : modelConnections_)
        disconnect(connection);
    modelConnections_.clear();
    delete videoSource_;
    videoSource_ = nullptr;
    model_ = model;
    if (model) {
        videoSource_ = new EngineVideoSource(model, this);
        // The empty state follows the current item, which only the player knows; the model's tick
        // and title change cover every load and unload.
        modelConnections_ = {
            connect(videoSource_, &PlayerVideoSource::currentItemIdChanged, this,
                    &PlayerSurfaceModel::updateState),
            connect(model, &PlayerModel::youtubeContentChanged, this, &PlayerSurfaceModel::updateState),
            connect(model, &PlayerModel::isLiveStreamChanged, this, &PlayerSurfaceModel::updateState),
            connect(model, &PlayerModel::isBufferingChanged, this, &PlayerSurfaceModel::updateState),
            connect(model, &PlayerModel::titleChanged, this, &PlayerSurfaceModel::updateState),
        };
    }
    emit modelChanged();
    attachPicture();
    updateState();
}

void PlayerSurfaceModel::setLayerView(PlayerLayerView *view)
{
    if (view == layerView_)
        return;
    layerView_ = view;
    emit layerViewChanged();
    attachPicture();
}

void PlayerSurfaceModel::attachPicture()
{
    if (!videoSource_)
        return;
    PlayerHostingView *hostingView = layerView_ ? layerView_->hostingView() : nullptr;
    if (layerView_ && !hostingView) {
        // The layer view makes its hosting view when its component completes; look again then.
        QMetaObject::invokeMethod(this, &PlayerSurfaceModel::attachPicture, Qt::QueuedConnection);
        return;
    }
    videoSource_->followPicture(hostingView ? hostingView->pictureItem() : nullptr);
}

void PlayerSurfaceModel::updateState()
{
    const bool hasWebContent = model_ && model_->hasYouTubeContent();
    const bool hasItem = model_ && model_->player()->hasCurrentItem();
    const bool buffering = model_ && model_->isLiveStream() && model_->isBuffering();
    const bool empty = !hasItem && !hasWebContent;
    if (hasWebContent == showsWebPlayer_ && empty == showsEmptyState_ &&
        buffering == showsBufferingIndicator_)
        return;
    showsWebPlayer_ = hasWebContent;
    showsEmptyState_ = empty;
    showsBufferingIndicator_ = buffering;
    emit stateChanged();
}

void PlayerSurfaceModel::openMedia()
{
    if (model_)
        model_->openFile();
}
