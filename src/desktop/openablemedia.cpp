/*
 * Decides what the player accepts from outside and names its media types for the desktop.
 * supportedMimeTypes() runs each of the model's extensions through the table in
 * mimeTypeForExtension() and adds the playlist types, while isOpenableMediaURL() judges an address
 * by its form alone. The functions share no state that changes.
 */
#include "openablemedia.h"

#include "playermodel.h"
#include "sourcerouter.h"

#include <QHash>

bool isOpenableMediaURL(const QUrl &url)
{
    // No disk access happens here: a path to a missing file passes, while a bare "file:" has no
    // path and is refused.
    if (url.isLocalFile())
        return url.isValid() && !url.toLocalFile().isEmpty();
    return SourceRouter::isWebAddress(url) && !url.host().isEmpty();
}

QString mimeTypeForExtension(const QString &extension)
{
    // The names of the shared MIME database. A table rather than a look-up: the database also maps
    // "ts" to Qt translation files, and it has no entry for Core Audio files yet.
    static const QHash<QString, QString> types{
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("mkv"), QStringLiteral("video/x-matroska")},
        {QStringLiteral("avi"), QStringLiteral("video/x-msvideo")},
        {QStringLiteral("webm"), QStringLiteral("video/webm")},
        {QStringLiteral("m4v"), QStringLiteral("video/x-m4v")},
        {QStringLiteral("mpeg"), QStringLiteral("video/mpeg")},
        {QStringLiteral("mpg"), QStringLiteral("video/mpeg")},
        {QStringLiteral("ts"), QStringLiteral("video/mp2t")},
        {QStringLiteral("m2ts"), QStringLiteral("video/mp2t")},
        {QStringLiteral("3gp"), QStringLiteral("video/3gpp")},
        {QStringLiteral("3g2"), QStringLiteral("video/3gpp2")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},
        {QStringLiteral("aac"), QStringLiteral("audio/aac")},
        {QStringLiteral("wav"), QStringLiteral("audio/x-wav")},
        {QStringLiteral("aiff"), QStringLiteral("audio/x-aiff")},
        {QStringLiteral("caf"), QStringLiteral("audio/x-caf")},
    };
    // The look-up is case-sensitive, so "MP4" finds nothing; a missing key gives an empty string,
    // which supportedMimeTypes() skips.
    return types.value(extension);
}

QStringList supportedMimeTypes()
{
    QStringList types;
    for (const QString &extension : PlayerModel::supportedExtensions()) {
        const QString type = mimeTypeForExtension(extension);
        // Several extensions share a type: once "mpeg" has added video/mpeg, "mpg" maps to it
        // again and is left out.
        if (!type.isEmpty() && !types.contains(type))
            types.append(type);
    }
    types.append(QStringLiteral("audio/x-mpegurl"));
    types.append(QStringLiteral("application/vnd.apple.mpegurl"));
    return types;
}
