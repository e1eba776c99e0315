#include "playersurfacemodel.h"

#include "mpvplayerengine.h"
#include "playermodel.h"

EngineVideoSource::EngineVideoSource(PlayerModel *model, QObject *parent)
    : PlayerVideoSource(parent)
    , model_(model)
    , engine_(model ? qobject_cast<MpvPlayerEngine *>(model->player()) : nullptr)
{
    if (engine_) {
        connect(engine_, &MpvPlayerEngine::currentItemIdChanged, this,
                &PlayerVideoSource::currentItemIdChanged);
        connect(engine_, &MpvPlayerEngine::currentItemIdChanged, this, &EngineVideoSource::refresh);
        connect(engine_, &MpvPlayerEngine::itemPresentationSizeChanged, this, &EngineVideoSource::refresh);
    } else if (model) {
        connect(model->player(), &PlayerEngine::periodicTick, this, &EngineVideoSource::refresh);
        // Opening and stopping change these around the change of item: look once they are done.
        connect(model, &PlayerModel::titleChanged, this, &EngineVideoSource::refresh, Qt::QueuedConnection);
        connect(model, &PlayerModel::isPlayingChanged, this, &EngineVideoSource::refresh,
                Qt::QueuedConnection);
    }
    refresh();
}

EngineVideoSource::~EngineVideoSource() = default;

mpv_handle *EngineVideoSource::mpvHandle() const
{
    return engine_ ? engine_->handle() : nullptr;
}

std::uint64_t EngineVideoSource::currentItemId() const
{
    return engine_ ? engine_->currentItemId() : currentItemId_;
}

void EngineVideoSource::setRenderContextReady(bool isReady)
{
    if (engine_)
        engine_->setRenderContextReady(isReady);
}

PlayerEngine *EngineVideoSource::engine() const
{
    return model_ ? model_->player() : nullptr;
}

void EngineVideoSource::refresh()
{
    PlayerEngine *player = model_ ? model_->player() : nullptr;
    const bool hasItem = player && player->hasCurrentItem();
    if (!engine_) {
        const QUrl address = hasItem ? player->currentItemAddress() : QUrl();
        // A new address, or an item after none, is a new item; the same address playing on is not.
        if (hasItem != hadItem_ || address != itemAddress_) {
            hadItem_ = hasItem;
            itemAddress_ = address;
            currentItemId_ = hasItem ? nextItemId_++ : 0;
            emit currentItemIdChanged();
        }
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
    updateState();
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
