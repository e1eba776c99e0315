import QtQuick
import Tavrin.Ui

// The two recording alerts of the window, each shown while its condition on the recorder holds, and
// each made when it first shows (not before the first picture).
Item {
    id: alerts

    required property ContentViewModel content

    Loader {
        property bool wasPresented: false
        active: wasPresented || alerts.content.isRecordingErrorPresented
        onActiveChanged: if (active) wasPresented = true
        sourceComponent: RecordingAlert {
            objectName: "recordingErrorAlert"
            transientParent: alerts.Window.window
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
    }

    Loader {
        property bool wasPresented: false
        active: wasPresented || alerts.content.isRecordingSavedPresented
        onActiveChanged: if (active) wasPresented = true
        sourceComponent: RecordingAlert {
            objectName: "recordingSavedAlert"
            transientParent: alerts.Window.window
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
}
