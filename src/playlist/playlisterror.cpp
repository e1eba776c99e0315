/*
 * Picks the message for an error with a switch covering both enumerators.
 */
#include "playlisterror.h"

QString description(PlaylistError error)
{
    switch (error) {
    case PlaylistError::invalidEncoding:
        return QStringLiteral("The playlist text could not be read.");
    case PlaylistError::empty:
        return QStringLiteral("No playable address was found in the playlist.");
    }
    // Reaching this is undefined behaviour, so a new enumerator needs its own case above.
    Q_UNREACHABLE();
    return {};
}
