/*
 * Keeps one M3U file per playlist address, so a list can be shown again without loading it from
 * its source. store() turns the list into text on a single writer thread, and load() parses it
 * back with the player's own playlist parser. A closing line with the entry count lets
 * deserialized() tell a complete copy from a cut or altered one. Copies that fail this are
 * deleted.
 */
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
    // A double quote would end the attribute early and a line break would split the entry, so they
    // become an apostrophe and a space.
    QString text = value;
    text.replace(u'"', u'\'').replace(u'\n', u' ').replace(u'\r', u' ');
    return text.toUtf8();
}

} // namespace

PlaylistCache::PlaylistCache()
{
    // One thread runs the writes in the order they were stored, so the newest copy of a list ends
    // up on disk.
    writer_.setMaxThreadCount(1);
}

PlaylistCache::~PlaylistCache()
{
    writer_.waitForDone();
}

QString PlaylistCache::pathFor(const QString &address)
{
    // The hash gives a file name of fixed length, whatever characters the address holds.
    const QByteArray hash = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex();
    return StateFolders::filePath(StateFolders::Kind::cache,
                                  u"playlists/"_s + QString::fromLatin1(hash) + u".m3u"_s)
        .value_or(QString());
}

QByteArray PlaylistCache::serialized(const ParsedPlaylist &playlist)
{
    QByteArray body = "#EXTM3U";
    if (!playlist.header.guideAddresses.isEmpty())
        body += " x-tvg-url=\"" + attributeText(playlist.header.guideAddresses.join(u',')) + '"';
    if (playlist.header.title)
        body += " title=\"" + attributeText(*playlist.header.title) + '"';
    body += '\n';
    body.reserve(playlist.entries.size() * 160);
    const auto attribute = [&body](QByteArrayView name, const std::optional<QString> &value) {
        if (value)
            body += ' ' + name.toByteArray() + "=\"" + attributeText(*value) + '"';
    };
    for (const PlaylistEntry &entry : playlist.entries) {
        body += "#EXTINF:-1";
        // The name is the text after the line's last comma, or the tvg-name when that is empty: a
        // name holding a comma is written as the tvg-name (one holding a quote as well keeps its last
        // part).
        const bool isNamedByAttribute = entry.name.contains(u',') && !entry.name.contains(u'"') &&
                                        (!entry.tvgName || *entry.tvgName == entry.name);
        attribute("tvg-name", isNamedByAttribute ? std::optional(entry.name) : entry.tvgName);
        attribute("tvg-id", entry.tvgID);
        attribute("tvg-chno", entry.channelNumber);
        attribute("tvg-logo", entry.logoURL);
        attribute("group-title", entry.groupTitle);
        attribute("tvg-country", entry.countryCode);
        QString name = isNamedByAttribute ? QString() : entry.name;
        name.replace(u'\n', u' ').replace(u'\r', u' ');
        body += ',' + name.toUtf8() + '\n';
        if (!entry.requestHeaders.isEmpty()) {
            body += "#KODIPROP:inputstream.adaptive.stream_headers=";
            for (qsizetype i = 0; i < entry.requestHeaders.size(); ++i) {
                const PlaylistRequestHeader &header = entry.requestHeaders.at(i);
                // Encoding both parts keeps an "&" or "=" inside a header from being read as a
                // separator.
                body += (i > 0 ? "&" : "") + header.name.toPercentEncoding() + '=' +
                        header.value.toPercentEncoding();
            }
            body += '\n';
        }
        body += entry.url.toUtf8() + '\n';
    }
    body += endMarker.toByteArray() + QByteArray::number(playlist.entries.size()) + '\n';
    return body;
}

std::optional<ParsedPlaylist> PlaylistCache::deserialized(const QByteArray &body, const QString &address)
{
    const qsizetype marker = body.lastIndexOf(endMarker);
    // The final line break shows that the count is whole: "120" cut down to "12" has none and is
    // rejected.
    if (marker < 0 || !body.endsWith('\n'))
        return std::nullopt;
    bool isNumber = false;
    const qsizetype count = body.sliced(marker + endMarker.size()).trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return std::nullopt;
    auto parsed = PlaylistParser::parseData(body.first(marker), QUrl(address));
    auto *playlist = std::get_if<ParsedPlaylist>(&parsed);
    // A body that does not parse as a list is accepted when its count is 0, and comes back as an
    // empty playlist. Otherwise the parsed entries must match the count.
    if (playlist ? playlist->entries.size() != count : count != 0)
        return std::nullopt;
    return playlist ? std::move(*playlist) : ParsedPlaylist();
}

void PlaylistCache::store(const QString &address, const ParsedPlaylist &playlist, QObject *context,
                          std::function<void(const QString &)> failed)
{
    const QString path = pathFor(address);
    if (path.isEmpty()) {
        failed(u"the cache folder could not be made"_s);
        return;
    }
    // The list is captured by value, so the caller may change or drop its own while the write
    // waits.
    writer_.start([path, playlist, failed = std::move(failed), context = QPointer<QObject>(context)] {
        QString error;
        if (StateFolders::writeAtomically(path, serialized(playlist), &error))
            return;
        // Queued, so the callback runs in the context object's thread and not on the writer.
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
        // The unusable copy is deleted, so a later load finds none instead of meeting the same
        // problem.
        QFile::remove(path);
        return reason;
    }
    std::optional<ParsedPlaylist> playlist = deserialized(file.readAll(), address);
    if (!playlist) {
        file.close();
        QFile::remove(path);
        return u"the saved copy is incomplete"_s;
    }
    // The file's modification time serves as the time of writing, from which the caller works out
    // the copy's age.
    return Cached{std::move(*playlist), info.lastModified().toUTC()};
}

void PlaylistCache::remove(const QString &address)
{
    // A write still pending for this address would otherwise bring the file back after its
    // removal.
    writer_.waitForDone();
    if (const QString path = pathFor(address); !path.isEmpty())
        QFile::remove(path);
}

void PlaylistCache::waitForWrites()
{
    writer_.waitForDone();
}
