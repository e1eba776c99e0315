/*
 * Connects one player model to the surface that displays it. PlayerSurfaceModel creates and owns
 * an EngineVideoSource for the model it is given, and that source relays item changes and picture
 * size from the engine. Signals from the source, the model and its reconnector end in
 * updateState(), which works out the display flags afresh from current values.
 */
#include "playersurfacemodel.h"

#include "playermodel.h"
#include "streamreconnector.h"

EngineVideoSource::EngineVideoSource(PlayerModel *model, QObject *parent)
    : PlayerVideoSource(parent)
    , model_(model)
    , engine_(model ? model->player() : nullptr)
{
    if (engine_) {
        connect(engine_, &PlayerEngine::currentItemIdChanged, this, &PlayerVideoSource::currentItemIdChanged);
        // Slots run in the order they were connected, so listeners hear of the new item while
        // presentationSize() still holds the old size; presentationSizeChanged follows if it
        // differs.
        connect(engine_, &PlayerEngine::currentItemIdChanged, this, &EngineVideoSource::refresh);
        connect(engine_, &PlayerEngine::itemPresentationSizeChanged, this, &EngineVideoSource::refresh);
    }
    refresh();
}

EngineVideoSource::~EngineVideoSource() = default;

mpv_handle *EngineVideoSource::mpvHandle() const
{
    return engine_ ? engine_->renderHandle() : nullptr;
}

std::uint64_t EngineVideoSource::currentItemId() const
{
    return engine_ ? engine_->currentItemId() : 0;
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
    const bool hasItem = engine_ && engine_->hasCurrentItem();
    // Without an item this is a default QSizeF, -1 by -1 and so invalid, which clears the previous
    // picture's size.
    const QSizeF size = hasItem ? QSizeF(engine_->itemPresentationSize()) : QSizeF();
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
    // The old model may live on after the switch, so its signals must be cut here or they would
    // keep calling updateState().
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
            connect(model->reconnector(), &StreamReconnector::isReconnectingChanged, this,
                    &PlayerSurfaceModel::updateState),
        };
    }
    emit modelChanged();
    updateState();
}

void PlayerSurfaceModel::updateState()
{
    const bool hasWebContent = model_ && model_->hasYouTubeContent();
    const bool hasItem = model_ && model_->player()->hasCurrentItem();
    const bool reconnecting = model_ && model_->reconnector()->isReconnecting();
    // Reconnecting alone turns the indicator on. Otherwise both conditions are needed: a buffering
    // file gives false || (false && true), so nothing shows.
    const bool buffering = reconnecting || (model_ && model_->isLiveStream() && model_->isBuffering());
    // A stream being reopened has no item between attempts, yet it is not the empty state.
    const bool empty = !hasItem && !hasWebContent && !reconnecting;
    const QString text = reconnecting ? QStringLiteral("Reconnecting…") : QStringLiteral("Buffering…");
    // Without a model the values are false, true, false and "Buffering…", the same as the initial
    // fields. All four are stored before the single signal, so listeners never read a mix.
    if (hasWebContent == showsWebPlayer_ && empty == showsEmptyState_ &&
        buffering == showsBufferingIndicator_ && text == bufferingText_)
        return;
    showsWebPlayer_ = hasWebContent;
    showsEmptyState_ = empty;
    showsBufferingIndicator_ = buffering;
    bufferingText_ = text;
    emit stateChanged();
}

void PlayerSurfaceModel::openMedia()
{
    if (model_)
        model_->openFile();
}
