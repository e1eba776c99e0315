import QtQuick
import Tavrin.Ui

// The two recording alerts of the window, each shown while its condition on the recorder holds.
Item {
    id: alerts

    required property ContentViewModel content

    RecordingAlert {
        objectName: "recordingErrorAlert"
        heading: "Recording Error"
        presented: alerts.content.isRecordingErrorPresented
        text: alerts.content.recordingErrorText
        defaultButton: alerts.content.offersScreenRecordingSettings ? settingsButton : errorOKButton
        cancelButton: errorOKButton
        onDismissed: alerts.content.dismissRecordingError()

        AlertButton {
            id: settingsButton
            text: "Open Settings"
            highlighted: true
            visible: alerts.content.offersScreenRecordingSettings
            onClicked: alerts.content.openScreenRecordingSettings()
        }
        AlertButton {
            id: errorOKButton
            text: "OK"
            highlighted: !alerts.content.offersScreenRecordingSettings
            onClicked: alerts.content.dismissRecordingError()
        }
    }

    RecordingAlert {
        objectName: "recordingSavedAlert"
        heading: "Recording Saved"
        presented: alerts.content.isRecordingSavedPresented
        text: alerts.content.recordingSavedText
        defaultButton: showInFolderButton
        cancelButton: savedOKButton
        onDismissed: alerts.content.dismissRecordingSaved()

        AlertButton {
            id: showInFolderButton
            text: "Show in Folder"
            highlighted: true
            onClicked: alerts.content.showSavedRecording()
        }
        AlertButton {
            id: savedOKButton
            text: "OK"
            onClicked: alerts.content.dismissRecordingSaved()
        }
    }
}
