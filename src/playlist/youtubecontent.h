#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// A video and/or a playlist of the video service, recognised from a link. Links to the service are
// played by the embedded web player rather than the media player.
struct YouTubeContent {
    std::optional<QString> videoID;
    std::optional<QString> playlistID;

    // The video id, "|", then the playlist id, either side empty when absent ("v|p", "v|", "|p").
    // Different contents never share an id: within each side "%" and "|" are written %25 and %7C,
    // and an identifier that is present but empty is written "%".
    QString id() const;

    // Recognises a link to the service (its short-link host, its main host or a subdomain of it, its
    // privacy-enhanced host or a subdomain of it) and extracts the identifiers. Gives nothing for any
    // other address and for a link that names neither a video nor a playlist; a value it gives has at
    // least one identifier, and never an empty one.
    static std::optional<YouTubeContent> fromURL(const QUrl &url);

    friend bool operator==(const YouTubeContent &, const YouTubeContent &) = default;
};
