#pragma once

#include "playerrecordingtypes.h"

#include <QObject>
#include <QString>
#include <QUrl>

// The recorder as the main window and the control bar see it: its phase, the failure to show, the
// file last saved, and the two commands.
//
// This build has no screen recorder yet. The controller stays `idle`; startRecording() records
// nothing and reports instead, through errorMessage, that recording is not available. The
// properties, their change signals and the clearing commands are the full interface the views bind
// to, so the alerts and the recording control need no change once capture exists.
//
// Main thread only. Owned by the main window's view model. errorMessage is a null QString and
// lastSavedURL an empty QUrl when absent.
class PlayerRecordingController : public QObject {
    Q_OBJECT
    Q_PROPERTY(RecordingTypes::PlayerRecordingState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QUrl lastSavedURL READ lastSavedURL NOTIFY lastSavedURLChanged)
    Q_PROPERTY(bool requiresScreenRecordingPermission READ requiresScreenRecordingPermission NOTIFY
                   requiresScreenRecordingPermissionChanged)

public:
    static const QString recordingUnavailableMessage;

    explicit PlayerRecordingController(QObject *parent = nullptr);
    ~PlayerRecordingController() override;

    PlayerRecordingState state() const { return state_; }
    // True while capture runs or is being finished (`recording`, `stopping`).
    bool isRecording() const;
    QString errorMessage() const { return errorMessage_; }
    QUrl lastSavedURL() const { return lastSavedURL_; }
    bool requiresScreenRecordingPermission() const { return requiresScreenRecordingPermission_; }

    // Starts a recording of the player area in `quality`; callers call it only in `idle`. Here it
    // sets errorMessage to recordingUnavailableMessage and records nothing.
    Q_INVOKABLE void startRecording(RecordingTypes::PlayerRecordingQuality quality);
    // Ends the running recording; nothing happens when none runs.
    Q_INVOKABLE void stopRecording();

    // Dismissing the alerts clears what presented them.
    Q_INVOKABLE void clearErrorMessage();
    Q_INVOKABLE void clearLastSavedURL();

signals:
    void stateChanged();
    void errorMessageChanged();
    void lastSavedURLChanged();
    void requiresScreenRecordingPermissionChanged();

protected:
    // For the recorder that fills this interface in, and for tests of the views bound to it.
    void setState(PlayerRecordingState state);
    void setErrorMessage(const QString &message);
    void setLastSavedURL(const QUrl &url);
    void setRequiresScreenRecordingPermission(bool isRequired);

private:
    PlayerRecordingState state_ = PlayerRecordingState::idle;
    QString errorMessage_;
    QUrl lastSavedURL_;
    bool requiresScreenRecordingPermission_ = false;
};
