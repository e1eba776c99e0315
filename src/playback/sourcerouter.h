#pragma once

#include "youtubecontent.h"

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// Where a typed, pasted or launched address goes.
enum class SourceRoute {
    rejected,         // not an http or https address
    videoServiceLink, // shown by the embedded web player
    playlist,         // an M3U list, downloaded into the channel list
    liveStream,       // an HLS address ("m3u8" path), played natively as live
    directStream,     // any other web address, played natively
};

struct RoutedSource {
    SourceRoute route = SourceRoute::rejected;
    // The cleaned address; empty when rejected.
    QUrl url;
    // Set for SourceRoute::videoServiceLink.
    std::optional<YouTubeContent> content;
};

// Where a playlist came from, which decides the addresses its entries may name.
enum class PlaylistOrigin {
    remote, // downloaded: network media only, multicast groups only for udp and rtp
    local,  // imported from a file on this computer: local files as well
};

// Pure address classification: the one place that decides whether text is a web address, a
// playlist address, a live stream or a video-service link, and which entries of a playlist may
// reach the player. No state; safe on any thread.
class SourceRouter {
public:
    // A typed or pasted address without surrounding blanks, Markdown link syntax or angle brackets.
    static QString normalizedRemoteAddress(const QString &text);

    // True for a valid address with the scheme http or https (any case).
    static bool isWebAddress(const QUrl &url);

    // True for an address naming an M3U playlist: an "m3u" extension, or a query item such as
    // type=m3u_plus, format=m3u or output=m3u.
    static bool isIPTVPlaylistURL(const QUrl &url);

    // Cleans `addressText` and decides its route.
    static RoutedSource route(const QString &addressText);

    // True for the media protocols a playlist entry may use: http(s), the rtmp family, rtsp(s), rtp,
    // udp, srt and the mms family, plus file for a local list. From a remote list udp and rtp only
    // reach multicast groups (224.0.0.0/4, ff00::/8), so a list cannot make the player listen on
    // every interface. Anything else (mpv's internal protocols, data:, smb:, ...) is refused.
    static bool isPlayableEntryAddress(QStringView absoluteAddress, PlaylistOrigin origin);

    // The media a command-line argument names, as a desktop's "open with" hands it over (%U: a path
    // or URL): a local path (relative to `workingDirectory`), a file URL or a web address.
    static std::optional<QUrl> launchAddress(const QString &argument, const QString &workingDirectory);
};
