/*
 * Sorts a path by what one stat call reports, returning the first problem found as a lower-case
 * phrase.
 */
#include "localmediacheck.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

std::optional<QString> localMediaProblem(const QString &path)
{
    struct stat status {};
    // stat follows symbolic links, so a link is judged by its target, and a dangling one fails
    // here.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno)).toLower();
    }
    if (S_ISDIR(status.st_mode)) {
        return QStringLiteral("it is a folder, not a media file");
    }
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
        return QStringLiteral("it is a pipe, not a media file");
    }
    if (!S_ISREG(status.st_mode)) {
        return QStringLiteral("it is a device, not a media file");
    }
    // Size is tested last because only for a regular file does zero mean there is no data.
    if (status.st_size == 0) {
        return QStringLiteral("the file is empty");
    }
    return std::nullopt;
}
