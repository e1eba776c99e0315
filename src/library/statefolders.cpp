/*
 * Builds the paths of the program's state files, creates the folders they need, and replaces or
 * sets aside the files themselves. folder() joins the base location of a kind with the program's
 * folder name, and filePath() extends that one subfolder at a time, both through
 * makeOwnerOnlyFolder(). writeAtomically() and moveAside() take a finished path and create no
 * folders, so the path has to come from filePath() or an existing folder.
 */
#include "statefolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr auto programFolderName = "tavrin-media-player";
constexpr QFile::Permissions ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

QString baseFolder(StateFolders::Kind kind)
{
    switch (kind) {
    case StateFolders::Kind::settings:
        // Qt adds no application name to the generic locations, which is why folder() appends the
        // program's own.
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    case StateFolders::Kind::library:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case StateFolders::Kind::cache:
        return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    }
    return {};
}

void setError(QString *error, QString text)
{
    if (error)
        *error = std::move(text);
}

// Makes `path` a folder of the owner's alone, with its missing parents.
bool makeOwnerOnlyFolder(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        setError(error, QStringLiteral("%1 is not a folder").arg(path));
        return false;
    }
    if (!info.exists()) {
        if (!QDir().mkpath(path)) {
            setError(error, QStringLiteral("Could not create the folder %1").arg(path));
            return false;
        }
        // mkpath() leaves the mode to the process defaults, so it is narrowed afterwards. Only a
        // folder created here is changed; one that already existed keeps its mode.
        QFile::setPermissions(path, ownerOnlyFolder);
    }
    return true;
}

} // namespace

namespace StateFolders {

std::optional<QString> folder(Kind kind, QString *error)
{
    const QString base = baseFolder(kind);
    if (base.isEmpty()) {
        setError(error, QStringLiteral("The home folder is not known"));
        return std::nullopt;
    }
    QString path = QDir(base).filePath(QLatin1String(programFolderName));
    if (!makeOwnerOnlyFolder(path, error))
        return std::nullopt;
    return path;
}

std::optional<QString> filePath(Kind kind, const QString &relativePath, QString *error)
{
    const std::optional<QString> root = folder(kind, error);
    if (!root)
        return std::nullopt;
    const QString path = QDir(*root).filePath(relativePath);
    const QString parent = QFileInfo(path).path();
    // The subfolders between the program's folder and the file, each made owner-only.
    QString at = *root;
    // For "lists/a/b.json" the parts are "lists" and "a"; a file directly in the root gives ".",
    // which is skipped. Going level by level gives each new subfolder its mode, where a single
    // mkpath() would leave the ones between alone.
    for (const QString &part : QDir(*root).relativeFilePath(parent).split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        at = QDir(at).filePath(part);
        if (!makeOwnerOnlyFolder(at, error))
            return std::nullopt;
    }
    return path;
}

bool writeAtomically(const QString &path, QByteArrayView bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return false;
    }
    // Set before the first byte is written, so the contents do not sit in the temporary file under
    // a wider mode.
    file.setPermissions(ownerOnlyFile);
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        setError(error, file.errorString());
        file.cancelWriting();
        return false;
    }
    // Buffered bytes can still fail to reach the disk here, so success is known only after
    // commit().
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

bool moveAside(const QString &path)
{
    const QString aside = path + QStringLiteral(".bad");
    // An older copy has to go first because QFile::rename() does not overwrite, and a folder needs
    // a recursive removal.
    if (QFileInfo(aside).isDir())
        QDir(aside).removeRecursively();
    else
        QFile::remove(aside);
    return QFile::rename(path, aside) || QDir().rename(path, aside);
}

} // namespace StateFolders
