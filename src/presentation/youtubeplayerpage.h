#pragma once

#include "youtubecontent.h"

#include <QString>
#include <QUrl>

#include <optional>

// The page of the embedded web player: a black page whose only content is the service's IFrame player
// for one video and/or playlist, started as soon as it is ready, with four functions the application
// calls to drive it: tavrinToggle(), tavrinSkip(seconds), tavrinSetVolume(0…1) and
// tavrinSetMuted(bool).
struct PlayerPageSettings {
    // Scheme and host (and port), no trailing slash; the page's base address is this plus "/".
    QString playerPageOrigin;
    // The IFrame player API script the page loads.
    QString iframeAPIScriptURL;

    // The values this build was configured with.
    static PlayerPageSettings configured();

    QUrl baseURL() const { return QUrl(playerPageOrigin + u'/'); }
};

// An optional identifier as a script literal: null, or a JSON string in which "/", "<", ">", "&",
// U+2028 and U+2029 are escaped as well, so that no identifier can end the page's script element or
// change how its text is read. Text that is not valid UTF-16 (a lone surrogate) gives null.
QString javascriptString(const std::optional<QString> &value);

// The whole page for `content`.
QString youtubePlayerPage(const YouTubeContent &content, const PlayerPageSettings &settings);
