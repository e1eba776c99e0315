/*
 * Classifies addresses by their text alone, without any network access. route() cleans what the
 * user entered, requires http or https, and then tries the specific kinds before falling back to a
 * direct stream. isPlayableEntryAddress() is a separate gate for entries inside a playlist, with a
 * wider set of schemes that depends on the playlist's origin. launchAddress() handles command-line
 * arguments, where local files are allowed too.
 */
#include "sourcerouter.h"

#include <QHostAddress>
#include <QUrlQuery>

#include <algorithm>
#include <array>

namespace {

// The last path component (trailing slashes ignored), decoded, in lower case after its last dot;
// empty when it has no extension.
QString pathExtension(const QUrl &url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot marks a hidden name, not an extension: ".m3u" gives nothing, while
    // "/tv/List.M3U/" gives "m3u".
    if (dot <= 0) {
        return {};
    }
    return name.mid(dot + 1).toLower();
}

bool schemeIsOneOf(QStringView scheme, const auto &schemes)
{
    return std::any_of(schemes.begin(), schemes.end(), [scheme](QStringView known) {
        return scheme.compare(known, Qt::CaseInsensitive) == 0;
    });
}

constexpr std::array<QStringView, 14> networkMediaSchemes{
    u"http",   u"https", u"rtmp",  u"rtmps", u"rtmpt", u"rtmpts", u"rtmpe",
    u"rtmpte", u"rtsp",  u"rtsps", u"srt",   u"mms",   u"mmsh",   u"mmst",
};
constexpr std::array<QStringView, 2> datagramSchemes{u"rtp", u"udp"};

bool namesMulticastGroup(QStringView absoluteAddress)
{
    // "udp://@239.0.0.1:1234" (listen on the group) and "udp://239.0.0.1:1234" name the same group.
    const QUrl url(absoluteAddress.toString(), QUrl::StrictMode);
    // QHostAddress parses only literal addresses and makes no lookup, so a host name yields a null
    // address and is refused.
    const QHostAddress host(url.host());
    return url.isValid() && !host.isNull() && host.isMulticast();
}

} // namespace

QString SourceRouter::normalizedRemoteAddress(const QString &text)
{
    QString address = text.trimmed();
    if (address.contains(QStringLiteral("](")) && address.endsWith(u')')) {
        const qsizetype start = address.indexOf(QStringLiteral("](")) + 2;
        address = address.mid(start, address.size() - 1 - start);
    }
    if (address.startsWith(u'<') && address.endsWith(u'>') && address.size() > 2) {
        address = address.mid(1, address.size() - 2);
    }
    return address.trimmed();
}

bool SourceRouter::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https");
}

bool SourceRouter::isIPTVPlaylistURL(const QUrl &url)
{
    if (pathExtension(url) == u"m3u") {
        return true;
    }
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    return std::any_of(items.begin(), items.end(), [](const QPair<QString, QString> &item) {
        const QString written = (item.first + u'=' + item.second).toLower();
        return written.contains(u"type=m3u") || written.contains(u"format=m3u") ||
               written.contains(u"output=m3u");
    });
}

// The order decides overlaps: a path ending in "m3u8" with the query type=m3u_plus is a playlist,
// because the query is examined before the live-stream extension.
RoutedSource SourceRouter::route(const QString &addressText)
{
    const QUrl url(normalizedRemoteAddress(addressText));
    if (!isWebAddress(url)) {
        return {};
    }
    if (std::optional<YouTubeContent> content = YouTubeContent::fromURL(url)) {
        return {SourceRoute::videoServiceLink, url, std::move(content)};
    }
    if (isIPTVPlaylistURL(url)) {
        return {SourceRoute::playlist, url, std::nullopt};
    }
    if (pathExtension(url) == u"m3u8") {
        return {SourceRoute::liveStream, url, std::nullopt};
    }
    return {SourceRoute::directStream, url, std::nullopt};
}

bool SourceRouter::isPlayableEntryAddress(QStringView absoluteAddress, PlaylistOrigin origin)
{
    const qsizetype colon = absoluteAddress.indexOf(u':');
    // No colon, or nothing before it, means no scheme, so a relative address is refused.
    if (colon <= 0) {
        return false;
    }
    const QStringView scheme = absoluteAddress.first(colon);
    if (schemeIsOneOf(scheme, networkMediaSchemes)) {
        return true;
    }
    if (schemeIsOneOf(scheme, datagramSchemes)) {
        return origin == PlaylistOrigin::local || namesMulticastGroup(absoluteAddress);
    }
    return origin == PlaylistOrigin::local && scheme.compare(u"file", Qt::CaseInsensitive) == 0;
}

std::optional<QUrl> SourceRouter::launchAddress(const QString &argument, const QString &workingDirectory)
{
    // A leading "-" marks an option, not a medium.
    if (argument.isEmpty() || argument.startsWith(u'-')) {
        return std::nullopt;
    }
    // AssumeLocalFile makes a bare name such as "list.m3u" a local path even when no such file
    // exists, instead of guessing a web host.
    const QUrl url = QUrl::fromUserInput(argument, workingDirectory, QUrl::AssumeLocalFile);
    if (url.isValid() && (url.isLocalFile() || isWebAddress(url))) {
        return url;
    }
    return std::nullopt;
}
