#include "filechooser.h"

#include <QApplication>
#include <QFileDialog>

namespace {

class DialogFileChooser final : public FileChooser {
public:
    std::optional<QUrl> chooseFile(const FileChooserRequest &request) override
    {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            return std::nullopt;
        }
        QStringList patterns;
        for (const QString &extension : request.extensions) {
            // Name filters match letter case on this platform; offer both spellings.
            patterns << QStringLiteral("*.") + extension.toLower()
                     << QStringLiteral("*.") + extension.toUpper();
        }
        QFileDialog dialog(nullptr, request.title);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Without a prompt of its own the button keeps the dialog's "Open": an empty label would
        // leave it showing only an icon.
        if (!request.prompt.isEmpty()) {
            dialog.setLabelText(QFileDialog::Accept, request.prompt);
        }
        dialog.setNameFilter(QStringLiteral("%1 (%2)").arg(request.extensionsLabel, patterns.join(u' ')));
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        const QList<QUrl> chosen = dialog.selectedUrls();
        if (chosen.isEmpty() || !chosen.first().isValid()) {
            return std::nullopt;
        }
        return chosen.first();
    }
};

} // namespace

FileChooser::~FileChooser() = default;

FileChooser &FileChooser::dialog()
{
    static DialogFileChooser chooser;
    return chooser;
}
