// The library tied to a player model (on a fake player, a playlist server on 127.0.0.1 and a
// private HOME): the list shown last comes back from its copy without the network, a failed
// refresh keeps it, a stale copy is refreshed, long files resume where they stopped, what is played
// becomes a recent item, the volume returns, and a bad state file is said once.

#include "localhttpserver.h"
#include "modelfixture.h"
#include "playerlibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Checks what survives from one start of the program to the next. Where state must last, a first
// Run loads or plays something and is destroyed, and a second Run over the same folders has to
// find it again; other tests write a state file by hand before a single Run. Between runs the
// tests change the server's response or the files on disk. Playback is simulated by setting the
// fake engine's duration and position and then calling tick().
const QByteArray playlistBody = R"(#EXTM3U title="Evening"
#EXTINF:-1 tvg-id="one.test",One
/one.m3u8
#EXTINF:-1,Two
/two.m3u8
)";

// A model and its library, made and attached in the order the program makes them.
struct Run {
    // Declared first so that it outlives the fixture, which is given its address: members are
    // destroyed in reverse order.
    QNetworkAccessManager network;
    std::unique_ptr<PlayerLibrary> library = std::make_unique<PlayerLibrary>();
    ModelFixture fixture{&network};

    // What was saved has to reach the model inside this call, since several tests check the model
    // straight after creating a Run, without waiting.
    Run() { library->attach(*fixture.model); }
    // Left to member order, the fixture would be destroyed first, while the library was still
    // attached to its model. Tests that never call writeNow() also count on the state being on
    // disk once this is done.
    ~Run() { library.reset(); }
    PlayerModel &model() { return *fixture.model; }
};

} // namespace

class PlayerLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        home_.emplace();
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            qputenv(name, home_->filePath(QString::fromLatin1(name)).toUtf8());
        server_.emplace();
        server_->setResponse(u"/list.m3u"_s, {200, playlistBody, "audio/x-mpegurl"});
    }

    void theLastListComesBackWithoutTheNetwork()
    {
        const QUrl address = server_->url(u"/list.m3u"_s);
        QDateTime loaded;
        {
            Run run;
            run.model().startOpenRemote(address.toString(), QString());
            QTRY_COMPARE(run.model().playlist().size(), 2);
            QCOMPARE(run.library->savedPlaylists()->playlists().first().name, u"Evening"_s);
            run.library->writeNow();
            // Kept from the first run, to be compared with the time the second run reads back.
            loaded = run.library->savedPlaylists()->playlists().first().lastLoaded;
        }
        const QDateTime copied = QFileInfo(PlaylistCache::pathFor(address.toString())).lastModified();
        // Moves the clock past the copy's file time, so that a rewrite at the next start would
        // show as a different modification time.
        QTest::qWait(20);
        // From here on a request fails, so a list that appears must come from the copy.
        server_->setResponse(u"/list.m3u"_s, {503, "down", "text/plain"});
        Run run;
        // At once, from the copy: no request.
        QCOMPARE(run.model().playlist().size(), 2);
        QCOMPARE(run.model().playlistAddress(), address.toString());
        QCOMPARE(run.model().title(), u"Evening"_s);
        QCOMPARE(run.model().playlist().first().tvgID, u"one.test"_s);
        QCOMPARE(server_->requestCount(u"/list.m3u"_s), 1);
        QVERIFY(run.library->canRefreshPlaylist());
        // Showing the copy is not a new load: the copy and the list's time stay as they were.
        QCOMPARE(run.library->savedPlaylists()->playlists().first().lastLoaded, loaded);
        QCOMPARE(QFileInfo(PlaylistCache::pathFor(address.toString())).lastModified(), copied);

        run.library->refreshPlaylist();
        // The refresh ends later, so its message is awaited. The request count going from 1 to 2
        // then shows that the server really was asked.
        QTRY_VERIFY(run.model().toastMessage().startsWith(u"Could not refresh the playlist: "_s));
        QCOMPARE(run.model().playlist().size(), 2);
        QCOMPARE(server_->requestCount(u"/list.m3u"_s), 2);
    }

    void aStaleCopyIsRefreshed()
    {
        const QUrl address = server_->url(u"/list.m3u"_s);
        {
            Run run;
            run.model().startOpenRemote(address.toString(), QString());
            QTRY_COMPARE(run.model().playlist().size(), 2);
        }
        QFile copy(PlaylistCache::pathFor(address.toString()));
        // ReadWrite opens the copy without emptying it, which WriteOnly alone would do;
        // setFileTime needs the file open.
        QVERIFY(copy.open(QIODevice::ReadWrite));
        QVERIFY(
            copy.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
        copy.close();
        server_->setResponse(u"/list.m3u"_s,
                             {200, playlistBody + "#EXTINF:-1,Three\n/three.m3u8\n", "audio/x-mpegurl"});
        Run run;
        // The old copy with two channels shows at once. The third arrives while QTRY_COMPARE runs
        // the event loop.
        QCOMPARE(run.model().playlist().size(), 2);
        QTRY_COMPARE(run.model().playlist().size(), 3);
        QCOMPARE(run.library->savedPlaylists()->playlists().first().channelCount, 3);
    }

    void longFilesResumeAndLiveStreamsDoNot()
    {
        const QUrl film(u"file:///srv/film.mkv"_s);
        const QUrl live(u"http://127.0.0.1:9/live.m3u8"_s);
        {
            Run run;
            // Both addresses get the same length and stopping time, so the live flag is what
            // decides between them. 754.5 s lies well inside the resumable range of a 3600 s file,
            // from 10 s to 3420 s.
            for (const auto &[address, isLive] : {std::pair{film, false}, std::pair{live, true}}) {
                run.model().play(address, std::nullopt, isLive);
                run.fixture.engine->setItemDuration(3600);
                run.fixture.engine->setCurrentTime(754.5);
                run.fixture.engine->tick();
                run.model().stop();
            }
        }
        Run run;
        // The film comes last this time, so the message and the stop further down belong to it.
        for (const auto &[address, isLive] : {std::pair{live, true}, std::pair{film, false}}) {
            run.model().play(address, std::nullopt, isLive);
            run.fixture.engine->setItemDuration(3600);
            run.fixture.engine->setCurrentTime(0.2);
            run.fixture.engine->tick();
        }
        // A single seek shows that the live stream started without one. 754.5 s is 12 minutes and
        // 34.5 seconds, and the message drops the half second.
        QCOMPARE(run.fixture.engine->seeks.size(), 1);
        QCOMPARE(run.fixture.engine->seeks.first().seconds(), 754.5);
        QCOMPARE(run.model().toastMessage(), u"Resumed at 12:34"_s);
        // Stopped again near the end: the next start is from the beginning.
        run.fixture.engine->setCurrentTime(3590);
        run.fixture.engine->tick();
        run.model().stop();
        // 3590 s is beyond 95 % of 3600 s, which is 3420 s, so this stop has to remove the 754.5
        // kept earlier, not just leave it unchanged.
        QVERIFY(!run.library->resumePositions().position(film.toString()));
    }

    void whatPlaysBecomesRecent()
    {
        const QUrl address = server_->url(u"/list.m3u"_s);
        {
            Run run;
            run.model().startOpenRemote(address.toString(), QString());
            QTRY_COMPARE(run.model().playlist().size(), 2);
            const PlaylistEntry channel = run.model().playlist().at(1);
            run.model().play(QUrl(channel.url), channel.name, true);
            run.model().play(QUrl(u"file:///srv/clip.mp4"_s), std::nullopt, false);
            const QList<RecentItem> &items = run.library->recentItems()->items();
            // The newest item comes first: the clip played last is at 0 and the channel at 1.
            QCOMPARE(items.size(), 2);
            QCOMPARE(items.at(0).kind, RecentKind::file);
            QCOMPARE(items.at(1).kind, RecentKind::channel);
            QCOMPARE(items.at(1).title, u"Two"_s);
            QCOMPARE(items.at(1).playlistAddress, address.toString());
        }
        Run run;
        // The start has already brought the list back, so it is emptied here; otherwise the size
        // check below would prove nothing about openRecent().
        run.model().clearNetworkStream();
        QVERIFY(run.model().playlist().isEmpty());
        // The channel's list comes back with it, from its copy.
        run.library->openRecent(1);
        QTRY_COMPARE(run.fixture.engine->loadedItems.size(), 1);
        QCOMPARE(run.model().playlist().size(), 2);
        QCOMPARE(run.fixture.engine->loadedItems.last(), server_->url(u"/two.m3u8"_s));
        QVERIFY(run.model().isLiveStream());
        // Opening the channel moved it to the front, so index 1 is now the clip.
        run.library->openRecent(1);
        QCOMPARE(run.fixture.engine->loadedItems.last(), QUrl(u"file:///srv/clip.mp4"_s));
    }

    void recentItemsOpenOnlyAsWhatTheyWere_data()
    {
        // The kinds are the words used in recent.json. The first three addresses do not fit their
        // kind; the last one does, but its item names no playlist.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("address");
        QTest::newRow("a file that is not local") << u"file"_s << u"http://127.0.0.1:9/x.mp4"_s;
        QTest::newRow("a stream of mpv's own") << u"stream"_s << u"lavfi://sine"_s;
        QTest::newRow("a stream that is a file") << u"live-stream"_s << u"file:///etc/passwd"_s;
        QTest::newRow("a channel of no saved list") << u"channel"_s << u"http://127.0.0.1:9/c.m3u8"_s;
    }

    void recentItemsOpenOnlyAsWhatTheyWere()
    {
        QFETCH(QString, kind);
        QFETCH(QString, address);
        // QFile creates no parent folders, so the test depends on filePath() leaving the folder in
        // place.
        const QString path = StateFolders::filePath(StateFolders::Kind::library, u"recent.json"_s).value();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Passing both values to one arg() call fills the two places in a single pass, so a
        // percent sign in an address cannot be taken for a placeholder.
        file.write(
            u"{\"version\": 1, \"items\": [{\"kind\": \"%1\", \"address\": \"%2\", \"title\": \"x\"}]}"_s
                .arg(kind, address)
                .toUtf8());
        file.close();
        Run run;
        // The item is read and listed, which shows that the refusal happens on opening and not
        // while loading.
        QCOMPARE(run.library->recentItems()->count(), 1);
        run.library->openRecent(0);
        // Gives an open that is queued or waits for a reply 50 ms to reach the engine before the
        // list is found empty.
        QTest::qWait(50);
        QVERIFY(run.fixture.engine->loadedItems.isEmpty());
    }

    void volumeAndMuteReturn()
    {
        {
            Run run;
            // Neither change is written explicitly; destroying the Run has to be enough to save
            // both.
            run.model().setVolume(0.3);
            run.model().toggleMute();
        }
        Run run;
        QCOMPARE(run.model().volume(), 0.3);
        QVERIFY(run.model().isMuted());
    }

    void aBadStateFileIsSaidOnce()
    {
        const QString path =
            StateFolders::filePath(StateFolders::Kind::library, u"favourites.json"_s).value();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The array and the object are left unclosed, so this cannot be parsed as JSON.
        file.write("{\"version\": 1, \"favourites\": [");
        file.close();
        Run run;
        QVERIFY2(run.model().toastMessage().contains(u"favourites.json.bad"_s),
                 qPrintable(run.model().toastMessage()));
        QVERIFY(QFile::exists(path + u".bad"_s));
    }

private:
    // Optional so that init() can replace it before each test; emplace() destroys the earlier
    // folder, and its files with it.
    std::optional<QTemporaryDir> home_;
    std::optional<LocalHttpServer> server_;
};

QTEST_GUILESS_MAIN(PlayerLibraryTest)
#include "tst_playerlibrary.moc"
