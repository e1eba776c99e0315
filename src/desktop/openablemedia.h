#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// What the player takes from outside its window (the command line, another launch, the desktop's
// media controls): a local file, or an http or https address with a host. Anything else (other
// protocols the media engine would also open, relative or empty addresses) is refused.
bool isOpenableMediaURL(const QUrl &url);

// The desktop's name of the media type of files with `extension` (one of
// PlayerModel::supportedExtensions(), lower case); empty for an extension the player does not open.
QString mimeTypeForExtension(const QString &extension);

// The media types the player opens, as its desktop entry and the media controls announce them: the
// type of each supported extension, in their order without repeats, then the two M3U playlist types.
QStringList supportedMimeTypes();
