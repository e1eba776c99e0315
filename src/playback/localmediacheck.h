#pragma once

#include <QString>

#include <optional>

// Why the file at `path` cannot be played, before any player opens it: it does not exist, it is a
// folder, a pipe or a device (reading one may wait for ever), or it is empty. Nothing for a regular
// file with data. Looks only at the file's kind and size; never opens it.
std::optional<QString> localMediaProblem(const QString &path);
