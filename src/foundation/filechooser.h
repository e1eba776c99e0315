#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What a modal open dialog is asked for: one existing file, no folders.
struct FileChooserRequest {
    QString title;
    QString prompt;          // label of the confirm button
    QStringList extensions;  // accepted file-name extensions, in the order offered, any letter case
    QString extensionsLabel; // how the dialog names that set of files
    QString initialFolder;   // empty for the dialog's own choice
};

// What a modal save dialog is asked for: a new file, with folders creatable.
struct FileSaveRequest {
    QString title;
    QString proposedName;
    QStringList extensions;  // the accepted file-name extensions; the first is added when none is typed
    QString extensionsLabel; // how the dialog names that set of files
    QString initialFolder;   // empty for the dialog's own choice
};

// The user's choice of a file to open or to save. Main thread only; runs modally.
class FileChooser {
public:
    virtual ~FileChooser();

    // The chosen file, or nothing when the user cancels.
    virtual std::optional<QUrl> chooseFile(const FileChooserRequest &request) = 0;
    // The chosen place to save, or nothing when the user cancels. When the file exists, the
    // dialog has had the user confirm replacing it. Choosers that only open files choose nothing.
    virtual std::optional<QUrl> chooseSaveFile(const FileSaveRequest &request);

    // The platform's open and save dialogs (QFileDialog). Needs a QApplication; without one, nothing is
    // chosen.
    static FileChooser &dialog();
};
