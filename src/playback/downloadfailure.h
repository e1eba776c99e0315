#pragma once

#include <QNetworkReply>
#include <QString>

#include <chrono>

// The words for how a download went wrong, shared by every download of the player (playlists,
// guides), so each failure reads the same whichever body was asked for. Any thread.

// Why `reply`, which has finished, gave no usable body: a transfer timeout, a redirect the policy
// refused or left unfollowed, an unreachable host, an HTTP status outside 2xx, or the network
// layer's own text. Empty when it succeeded.
QString downloadFailureText(QNetworkReply &reply);

// "64 MB", of a size in bytes, rounded down.
QString megabytesText(qint64 bytes);

// "2 minutes", "90 seconds", "1 second", "0.5 seconds".
QString durationText(std::chrono::milliseconds duration);
