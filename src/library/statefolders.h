#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// Where the player keeps what it remembers between runs, and the one way files there are written.
//
// Each kind of state has its own folder under the desktop's XDG folders, named after the program:
//   settings        $XDG_CONFIG_HOME/tavrin-media-player/  (~/.config/…)
//   library         $XDG_DATA_HOME/tavrin-media-player/    (~/.local/share/…)
//   downloaded data $XDG_CACHE_HOME/tavrin-media-player/   (~/.cache/…)
// A folder is made on first need with mode 0700: the files in it may hold playlist addresses, which
// often carry a user name, password or token.
//
// Any thread; the functions hold no state of their own.
namespace StateFolders {

enum class Kind { settings, library, cache };

// The folder of `kind`, made (with its parents) when missing; nothing when it cannot be made or is
// not a folder, with the reason in `error` when given.
std::optional<QString> folder(Kind kind, QString *error = nullptr);

// `folder(kind)` followed by `/relativePath`, the subfolders of `relativePath` made 0700 too.
std::optional<QString> filePath(Kind kind, const QString &relativePath, QString *error = nullptr);

// Writes `bytes` to `path` so that a reader, a crash or a power cut sees either the old file or the
// whole new one, never a mix: the bytes go to a temporary file beside it, which is flushed and then
// renamed over `path`. The file is readable by its owner only (0600). False, with the reason in
// `error` when given, when anything fails; the old file is then untouched.
bool writeAtomically(const QString &path, QByteArrayView bytes, QString *error = nullptr);

// Moves an unreadable state file out of the way as `path.bad` (replacing an older one), so that the
// program can start afresh without destroying what the user may still want to recover. False when
// it could not be moved.
bool moveAside(const QString &path);

} // namespace StateFolders
