#include "playerrecordingcontroller.h"

const QString PlayerRecordingController::recordingUnavailableMessage =
    QStringLiteral("Screen recording is not available in this version of TavrinMediaPlayer yet.");

PlayerRecordingController::PlayerRecordingController(QObject *parent)
    : QObject(parent)
{
}

PlayerRecordingController::~PlayerRecordingController() = default;

bool PlayerRecordingController::isRecording() const
{
    return state_ == PlayerRecordingState::recording || state_ == PlayerRecordingState::stopping;
}

void PlayerRecordingController::startRecording(PlayerRecordingQuality)
{
    setErrorMessage(recordingUnavailableMessage);
}

void PlayerRecordingController::stopRecording()
{
    // Nothing runs that could be stopped.
}

void PlayerRecordingController::clearErrorMessage()
{
    setErrorMessage(QString());
}

void PlayerRecordingController::clearLastSavedURL()
{
    setLastSavedURL(QUrl());
}

void PlayerRecordingController::setState(PlayerRecordingState state)
{
    if (state == state_)
        return;
    state_ = state;
    emit stateChanged();
}

void PlayerRecordingController::setErrorMessage(const QString &message)
{
    if (message.isNull() == errorMessage_.isNull() && message == errorMessage_)
        return;
    errorMessage_ = message;
    emit errorMessageChanged();
}

void PlayerRecordingController::setLastSavedURL(const QUrl &url)
{
    if (url == lastSavedURL_)
        return;
    lastSavedURL_ = url;
    emit lastSavedURLChanged();
}

void PlayerRecordingController::setRequiresScreenRecordingPermission(bool isRequired)
{
    if (isRequired == requiresScreenRecordingPermission_)
        return;
    requiresScreenRecordingPermission_ = isRequired;
    emit requiresScreenRecordingPermissionChanged();
}
