#include "youtubecontent.h"

#include "videoservicehosts.h"

#include <QList>

namespace {

QString percentDecoded(QStringView encoded)
{
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

// The non-empty segments of the encoded path, each decoded on its own so that an escaped "/"
// stays inside its segment.
QList<QString> pathSegments(const QUrl &url)
{
    QList<QString> segments;
    const QString path = url.path(QUrl::FullyEncoded);
    for (const QStringView segment : QStringView(path).split(u'/', Qt::SkipEmptyParts))
        segments.append(percentDecoded(segment));
    return segments;
}

// Value of the first query item named exactly `name`, decoded; nothing when there is no such item
// or it has no "=".
std::optional<QString> queryValue(const QUrl &url, QStringView name)
{
    if (!url.hasQuery())
        return std::nullopt;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QStringView item : QStringView(query).split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QStringView itemName = equals < 0 ? item : item.first(equals);
        if (percentDecoded(itemName) != name)
            continue;
        if (equals < 0)
            return std::nullopt;
        return percentDecoded(item.sliced(equals + 1));
    }
    return std::nullopt;
}

bool isHostOrSubdomain(QStringView host, QLatin1String domain)
{
    const QString lowerDomain = QString(domain).toLower();
    return host == lowerDomain || host.endsWith(u'.' + lowerDomain);
}

std::optional<QString> nonBlank(std::optional<QString> candidate)
{
    if (!candidate)
        return std::nullopt;
    QString trimmed = candidate->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(std::move(trimmed));
}

} // namespace

namespace {

// One side of the content id. "%" and "|" are written as %25 and %7C, so the one "|" left is the
// separator; an identifier that is present but empty is a lone "%", which no encoded text can be.
QString idPart(const std::optional<QString> &identifier)
{
    if (!identifier)
        return {};
    if (identifier->isEmpty())
        return QStringLiteral("%");
    QString part = *identifier;
    part.replace(u'%', QLatin1String("%25")).replace(u'|', QLatin1String("%7C"));
    return part;
}

} // namespace

QString YouTubeContent::id() const
{
    return idPart(videoID) + u'|' + idPart(playlistID);
}

std::optional<YouTubeContent> YouTubeContent::fromURL(const QUrl &url)
{
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    const bool isShortHost = host == QString(videoServiceShortHost).toLower();
    if (!isShortHost && !isHostOrSubdomain(host, videoServiceMainHost) &&
        !isHostOrSubdomain(host, videoServicePrivacyHost))
        return std::nullopt;

    std::optional<QString> playlist = queryValue(url, u"list");
    std::optional<QString> video;
    if (isShortHost) {
        if (const QList<QString> segments = pathSegments(url); !segments.isEmpty())
            video = segments.front();
    } else if (url.path(QUrl::FullyDecoded) == u"/watch") {
        video = queryValue(url, u"v");
    } else {
        const QList<QString> segments = pathSegments(url);
        const auto keyword = std::find_if(segments.cbegin(), segments.cend(), [](const QString &segment) {
            return segment == u"shorts" || segment == u"embed" || segment == u"live";
        });
        if (keyword != segments.cend() && keyword + 1 != segments.cend())
            video = *(keyword + 1);
    }

    video = nonBlank(std::move(video));
    playlist = nonBlank(std::move(playlist));
    if (!video && !playlist)
        return std::nullopt;
    return YouTubeContent{std::move(video), std::move(playlist)};
}
