#include "filechooser.h"

#include <QApplication>
#include <QFileDialog>

namespace {

bool hasWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// "Label (*.a *.b)": the dialog's filter for files with these extensions.
QString nameFilter(const QString &label, const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &extension : extensions) {
        // Name filters match letter case on this platform; offer both spellings.
        patterns << QStringLiteral("*.") + extension.toLower() << QStringLiteral("*.") + extension.toUpper();
    }
    return QStringLiteral("%1 (%2)").arg(label, patterns.join(u' '));
}

// Runs the dialog modally; the one chosen file, or nothing when cancelled.
std::optional<QUrl> chosenFile(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QList<QUrl> chosen = dialog.selectedUrls();
    if (chosen.isEmpty() || !chosen.first().isValid()) {
        return std::nullopt;
    }
    return chosen.first();
}

class DialogFileChooser final : public FileChooser {
public:
    std::optional<QUrl> chooseFile(const FileChooserRequest &request) override
    {
        if (!hasWidgets()) {
            return std::nullopt;
        }
        QFileDialog dialog(nullptr, request.title);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Without a prompt of its own the button keeps the dialog's "Open": an empty label would
        // leave it showing only an icon.
        if (!request.prompt.isEmpty()) {
            dialog.setLabelText(QFileDialog::Accept, request.prompt);
        }
        if (!request.initialFolder.isEmpty()) {
            dialog.setDirectory(request.initialFolder);
        }
        dialog.setNameFilter(nameFilter(request.extensionsLabel, request.extensions));
        return chosenFile(dialog);
    }

    std::optional<QUrl> chooseSaveFile(const FileSaveRequest &request) override
    {
        if (!hasWidgets()) {
            return std::nullopt;
        }
        // A save dialog confirms replacing an existing file and offers to create folders.
        QFileDialog dialog(nullptr, request.title);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        if (!request.initialFolder.isEmpty()) {
            dialog.setDirectory(request.initialFolder);
        }
        dialog.selectFile(request.proposedName);
        if (!request.extensions.isEmpty()) {
            dialog.setDefaultSuffix(request.extensions.first());
        }
        dialog.setNameFilter(nameFilter(request.extensionsLabel, request.extensions));
        return chosenFile(dialog);
    }
};

} // namespace

FileChooser::~FileChooser() = default;

std::optional<QUrl> FileChooser::chooseSaveFile(const FileSaveRequest &)
{
    return std::nullopt;
}

FileChooser &FileChooser::dialog()
{
    static DialogFileChooser chooser;
    return chooser;
}
