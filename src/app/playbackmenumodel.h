#pragma once

#include "playermodel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The two labels of the Playback menu that follow the player: "Play"/"Pause" and "Mute"/"Unmute".
// Main thread only; the model is not owned.
class PlaybackMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlayerModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString playbackTitle READ playbackTitle NOTIFY playbackTitleChanged)
    Q_PROPERTY(QString muteTitle READ muteTitle NOTIFY muteTitleChanged)

public:
    explicit PlaybackMenuModel(QObject *parent = nullptr);
    ~PlaybackMenuModel() override;

    PlayerModel *model() const { return model_; }
    void setModel(PlayerModel *model);

    // "Pause" while playing, otherwise "Play".
    QString playbackTitle() const;
    // "Unmute" while muted, otherwise "Mute".
    QString muteTitle() const;

signals:
    void modelChanged();
    void playbackTitleChanged();
    void muteTitleChanged();

private:
    QPointer<PlayerModel> model_;
    QMetaObject::Connection playingConnection_;
    QMetaObject::Connection mutedConnection_;
};
