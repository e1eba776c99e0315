#pragma once

#include "playlistparser.h"

#include <QDir>
#include <QFile>

// A playlist of `size` entries made of the committed real playlists repeated, with numbered names
// so that no two are alike. Logos are kept unless `keepLogos` is false (a window would load them).
inline QList<PlaylistEntry> largePlaylist(qsizetype size, bool keepLogos = true)
{
    QList<PlaylistEntry> real;
    const QDir dir(QStringLiteral(TAVRIN_PLAYLIST_DATA_DIR));
    for (const QString &name : dir.entryList({QStringLiteral("*.m3u")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(file.fileName()));
        real += std::get<ParsedPlaylist>(PlaylistParser::parseData(file.readAll(), QUrl())).entries.toList();
    }
    QList<PlaylistEntry> entries;
    entries.reserve(size);
    for (qsizetype i = 0; entries.size() < size; ++i) {
        PlaylistEntry entry = real[i % real.size()];
        entry.name += u' ' + QString::number(i);
        if (!keepLogos)
            entry.logoURL.reset();
        entries.append(std::move(entry));
    }
    return entries;
}
