#include "playlistcache.h"

#include "playlistparser.h"
#include "statefolders.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView endMarker = "#TAVRIN-CACHE-END:";

// An attribute value as an #EXTINF line can hold it: no quotes, no line breaks.
QByteArray attributeText(const QString &value)
{
    QString text = value;
    text.replace(u'"', u'\'').replace(u'\n', u' ').replace(u'\r', u' ');
    return text.toUtf8();
}

} // namespace

PlaylistCache::PlaylistCache()
{
    writer_.setMaxThreadCount(1);
}

PlaylistCache::~PlaylistCache()
{
    writer_.waitForDone();
}

QString PlaylistCache::pathFor(const QString &address)
{
    const QByteArray hash = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex();
    return StateFolders::filePath(StateFolders::Kind::cache,
                                  u"playlists/"_s + QString::fromLatin1(hash) + u".m3u"_s)
        .value_or(QString());
}

QByteArray PlaylistCache::serialized(const QList<PlaylistEntry> &entries)
{
    QByteArray body = "#EXTM3U\n";
    body.reserve(entries.size() * 160);
    for (const PlaylistEntry &entry : entries) {
        body += "#EXTINF:-1 tvg-name=\"" + attributeText(entry.name) + '"';
        if (entry.logoURL)
            body += " tvg-logo=\"" + attributeText(*entry.logoURL) + '"';
        if (entry.groupTitle)
            body += " group-title=\"" + attributeText(*entry.groupTitle) + '"';
        if (entry.countryCode)
            body += " tvg-country=\"" + attributeText(*entry.countryCode) + '"';
        body += ',' + attributeText(entry.name) + '\n' + entry.url.toUtf8() + '\n';
    }
    body += endMarker.toByteArray() + QByteArray::number(entries.size()) + '\n';
    return body;
}

std::optional<QList<PlaylistEntry>> PlaylistCache::deserialized(const QByteArray &body,
                                                                const QString &address)
{
    const qsizetype marker = body.lastIndexOf(endMarker);
    if (marker < 0 || !body.endsWith('\n'))
        return std::nullopt;
    bool isNumber = false;
    const qsizetype count = body.sliced(marker + endMarker.size()).trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return std::nullopt;
    const auto parsed = PlaylistParser::parseData(body.first(marker), QUrl(address));
    const auto *playlist = std::get_if<ParsedPlaylist>(&parsed);
    if (playlist ? playlist->entries.size() != count : count != 0)
        return std::nullopt;
    return playlist ? playlist->entries : QList<PlaylistEntry>();
}

void PlaylistCache::store(const QString &address, const QList<PlaylistEntry> &entries, QObject *context,
                          std::function<void(const QString &)> failed)
{
    const QString path = pathFor(address);
    if (path.isEmpty()) {
        failed(u"the cache folder could not be made"_s);
        return;
    }
    writer_.start([path, entries, failed = std::move(failed), context = QPointer<QObject>(context)] {
        QString error;
        if (StateFolders::writeAtomically(path, serialized(entries), &error))
            return;
        QMetaObject::invokeMethod(
            context, [failed, error] { failed(error); }, Qt::QueuedConnection);
    });
}

PlaylistCache::LoadResult PlaylistCache::load(const QString &address) const
{
    const QString path = pathFor(address);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return std::monostate();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString reason = file.errorString();
        QFile::remove(path);
        return reason;
    }
    std::optional<QList<PlaylistEntry>> entries = deserialized(file.readAll(), address);
    if (!entries) {
        file.close();
        QFile::remove(path);
        return u"the saved copy is incomplete"_s;
    }
    return Cached{std::move(*entries), info.lastModified().toUTC()};
}

void PlaylistCache::remove(const QString &address)
{
    writer_.waitForDone();
    if (const QString path = pathFor(address); !path.isEmpty())
        QFile::remove(path);
}

void PlaylistCache::waitForWrites()
{
    writer_.waitForDone();
}
