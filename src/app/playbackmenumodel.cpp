/*
 * Derives two menu labels from the player model's playing and muted state and passes the model's
 * change signals on as title changes, so bindings read the labels again. Without a model they are
 * "Play" and "Mute".
 */
#include "playbackmenumodel.h"

#include "playermodel.h"

PlaybackMenuModel::PlaybackMenuModel(QObject *parent)
    : QObject(parent)
{
}

PlaybackMenuModel::~PlaybackMenuModel() = default;

void PlaybackMenuModel::setModel(PlayerModel *model)
{
    if (model == model_)
        return;
    // The stored handles cut just these two links; on the first call they are empty and
    // disconnecting does nothing.
    disconnect(playingConnection_);
    disconnect(mutedConnection_);
    model_ = model;
    if (model) {
        playingConnection_ =
            connect(model, &PlayerModel::isPlayingChanged, this, &PlaybackMenuModel::playbackTitleChanged);
        mutedConnection_ =
            connect(model, &PlayerModel::isMutedChanged, this, &PlaybackMenuModel::muteTitleChanged);
    }
    emit modelChanged();
    emit playbackTitleChanged();
    emit muteTitleChanged();
}

QString PlaybackMenuModel::playbackTitle() const
{
    return model_ && model_->isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play");
}

QString PlaybackMenuModel::muteTitle() const
{
    return model_ && model_->isMuted() ? QStringLiteral("Unmute") : QStringLiteral("Mute");
}
