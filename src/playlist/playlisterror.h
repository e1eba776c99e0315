#pragma once

#include <QString>

// The two ways loading a playlist can fail on its own terms (network and file errors are reported
// with the platform's own text by the loaders).
enum class PlaylistError {
    invalidEncoding,
    empty,
};

// The fixed, user-facing English description of the error.
QString description(PlaylistError error);
