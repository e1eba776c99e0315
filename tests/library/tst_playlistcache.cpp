// The cached copies of loaded playlists: a list comes back as it was loaded, and a copy cut short
// is told apart from a whole one and dropped.

#include "playlistcache.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Sends a playlist through PlaylistCache and back, both as a file and as bytes in memory. The
// sample entries hold commas, quotes, semicolons and non-ASCII letters and leave some optional
// fields unset, so awkward text and missing values both have to survive. The second test shortens
// the serialized bytes of the same sample and expects deserialized() and load() to refuse them.
ParsedPlaylist sampleList()
{
    ParsedPlaylist playlist;
    playlist.header.title = u"Evening"_s;
    playlist.header.guideAddresses = {u"http://127.0.0.1/a.xml"_s, u"http://127.0.0.1/b.xml.gz"_s};
    PlaylistEntry news{QUuid::createUuid(),         u"News, Live"_s, u"http://127.0.0.1/news.m3u8"_s,
                       u"http://127.0.0.1/n.png"_s, u"News"_s,       u"FR"_s};
    news.tvgID = u"news.fr"_s;
    news.channelNumber = u"12"_s;
    // The first value contains & and =, which would be split wrongly if headers were joined with
    // those signs and not escaped.
    news.requestHeaders = {{"User-Agent", "Box/1.0 (&=)"}, {"Referer", "http://127.0.0.1/"}};
    PlaylistEntry cinema{
        QUuid::createUuid(), u"Ciné \"✓\""_s, u"https://127.0.0.1/cine/index.m3u8?token=a%20b"_s,
        std::nullopt,        std::nullopt,    std::nullopt};
    cinema.tvgName = u"Cinema"_s;
    PlaylistEntry sport{QUuid::createUuid(), u"Sport"_s,      u"http://127.0.0.1/sport.ts"_s,
                        std::nullopt,        u"Sport;Live"_s, u"DE"_s};
    playlist.entries = {news, cinema, sport};
    return playlist;
}

} // namespace

class PlaylistCacheTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        home_.emplace();
        qputenv("XDG_CACHE_HOME", home_->filePath(u"cache"_s).toUtf8());
    }

    void aListComesBackAsLoaded()
    {
        const QString address = u"http://127.0.0.1/list.m3u"_s;
        // Built once and reused, because each call of sampleList() draws new identities.
        const ParsedPlaylist expected = sampleList();
        {
            PlaylistCache cache;
            // QFAIL returns from the lambda only, so after a failed write the test goes on to
            // load() and fails there as well.
            cache.store(address, expected, this, [](const QString &reason) { QFAIL(qPrintable(reason)); });
            // Without this the load below could run before the copy is on disk.
            cache.waitForWrites();
            const PlaylistCache::LoadResult loaded = cache.load(address);
            const auto *cached = std::get_if<PlaylistCache::Cached>(&loaded);
            QVERIFY(cached);
            QCOMPARE(cached->playlist.header, expected.header);
            QCOMPARE(cached->playlist.entries.size(), expected.entries.size());
            for (qsizetype i = 0; i < expected.entries.size(); ++i) {
                // Each parse draws fresh identities; a name holding a comma comes back as the
                // tvg-name as well.
                PlaylistEntry entry = cached->playlist.entries.at(i);
                entry.id = expected.entries.at(i).id;
                if (i == 0)
                    entry.tvgName.reset();
                QCOMPARE(entry, expected.entries.at(i));
            }
            QVERIFY(cached->written.secsTo(QDateTime::currentDateTimeUtc()) < 60);
            // An address with no copy gives monostate, which callers can tell apart from the
            // QString returned for a damaged copy.
            QVERIFY(std::holds_alternative<std::monostate>(cache.load(u"http://127.0.0.1/other.m3u"_s)));
        }
        // The mask includes the owner's write bit, and that bit alone may remain: group and others
        // can neither read nor write the copy.
        QCOMPARE(QFile::permissions(PlaylistCache::pathFor(address)) &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther |
                      QFile::WriteOwner),
                 QFile::WriteOwner);
    }

    void aCopyCutShortIsDropped_data()
    {
        // A positive number is how many bytes to take off the end; a negative one is how many to
        // keep from the start, so -8 leaves the first 8.
        QTest::addColumn<int>("cutFromEnd");
        QTest::newRow("the end line's break") << 1;
        QTest::newRow("the count") << 3;
        QTest::newRow("the whole end line") << 21;
        QTest::newRow("into the last entry") << 40;
        QTest::newRow("all but the header") << -8;
    }

    void aCopyCutShortIsDropped()
    {
        QFETCH(int, cutFromEnd);
        const QString address = u"http://127.0.0.1/list.m3u"_s;
        const QByteArray whole = PlaylistCache::serialized(sampleList());
        const QByteArray cut =
            cutFromEnd > 0 ? whole.first(whole.size() - cutFromEnd) : whole.first(-cutFromEnd);
        QVERIFY(!PlaylistCache::deserialized(cut, address));
        // Nothing has been stored in this test, so opening the file depends on pathFor() leaving
        // its folder in place.
        QFile file(PlaylistCache::pathFor(address));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(cut);
        file.close();
        PlaylistCache cache;
        // The result has to be the reason as text, not monostate, and the damaged file must be
        // gone afterwards.
        QVERIFY(std::holds_alternative<QString>(cache.load(address)));
        QVERIFY(!file.exists());
    }

private:
    std::optional<QTemporaryDir> home_;
};

QTEST_GUILESS_MAIN(PlaylistCacheTest)
#include "tst_playlistcache.moc"
