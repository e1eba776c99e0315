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
};

// The user's choice of one file to open. Main thread only; runs modally.
class FileChooser {
public:
    virtual ~FileChooser();

    // The chosen file, or nothing when the user cancels.
    virtual std::optional<QUrl> chooseFile(const FileChooserRequest &request) = 0;

    // The platform's open dialog (QFileDialog). Needs a QApplication; without one, nothing is
    // chosen.
    static FileChooser &dialog();
};
