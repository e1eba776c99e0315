/*
 * Checks how text typed by a user is classified and what the model does with the result, from pure
 * string tests up to a full player model. The first tests call static SourceRouter functions on
 * tables of addresses. The later ones build a ModelFixture in each run, drive its model through
 * openRemote(), importLocalM3U() or the clear and discard calls, and then compare the model's
 * state with what the fixture's engine holds. Qt Test runs a slot once per row of the slot with
 * the same name plus _data, so column names and types must match in both. Rows share no state,
 * since fixture and temporary directory are local to the test function.
 */
#include "modelfixture.h"
#include "sourcerouter.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// How typed addresses, local playlists and the clear and discard commands route and change the
// model. Nothing here reaches a server: playlist addresses point at a closed local port.
class TestSourceRouting : public QObject {
    Q_OBJECT

private slots:
    void normalizedRemoteAddress_data();
    void normalizedRemoteAddress();
    void playlistAddresses_data();
    void playlistAddresses();
    void playableEntryAddresses_data();
    void playableEntryAddresses();
    void openRemoteRoutes_data();
    void openRemoteRoutes();
    void rejectedAddressLeavesTheListAlone();
    void clearAndDiscardForgetOnlyWebSources();
    void importLocalPlaylist_data();
    void importLocalPlaylist();
    void cancelledImportChangesNothing();
};

// Rows cover the wrappings that pasted addresses arrive in, and two texts that must come back
// unchanged because they hold no address to unwrap.
void TestSourceRouting::normalizedRemoteAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks and line breaks") << "  http://a.example/x.m3u8 \n"
                                            << "http://a.example/x.m3u8";
    QTest::newRow("angle brackets") << "  <http://a.example/s>  "
                                    << "http://a.example/s";
    QTest::newRow("markdown link") << "[Channel](https://a.example/list.m3u)"
                                   << "https://a.example/list.m3u";
    QTest::newRow("markdown link to bracketed address") << "[x](< https://a.example/y >)"
                                                        << "https://a.example/y";
    // An empty pair of brackets stays as it is instead of turning into an empty string.
    QTest::newRow("bare brackets") << "<>"
                                   << "<>";
    // Normalizing does not validate. Text like this passes through, and it is route() that turns
    // down what is not a usable address.
    QTest::newRow("plain text") << "not an address"
                                << "not an address";
}

// QTEST compares the result with the "expected" column of the current row, so that column needs no
// QFETCH here.
void TestSourceRouting::normalizedRemoteAddress()
{
    QFETCH(QString, text);
    QTEST(SourceRouter::normalizedRemoteAddress(text), "expected");
}

// A playlist is recognised either by the extension of the path or by a query value, both without
// regard to case.
void TestSourceRouting::playlistAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("isPlaylist");
    QTest::newRow("m3u extension") << "http://h.example/tv/list.m3u" << true;
    QTest::newRow("m3u any case") << "http://h.example/tv/LIST.M3u" << true;
    QTest::newRow("m3u_plus query") << "http://h.example/get.php?username=a&type=m3u_plus" << true;
    QTest::newRow("format query") << "http://h.example/api?FORMAT=M3U" << true;
    // The value m3u8 counts as a playlist in the query, while the same text as a path extension,
    // in the next row, means an HLS stream to be played directly.
    QTest::newRow("output m3u8 query") << "http://h.example/get?output=m3u8" << true;
    QTest::newRow("hls stream") << "http://h.example/live/index.m3u8" << false;
    // The extension belongs to the last path segment, here stream.ts, so list.m3u further up must
    // not count.
    QTest::newRow("m3u in the directory only") << "http://h.example/list.m3u/stream.ts" << false;
    QTest::newRow("plain stream") << "http://h.example/stream?type=ts" << false;
}

void TestSourceRouting::playlistAddresses()
{
    QFETCH(QString, address);
    QTEST(SourceRouter::isIPTVPlaylistURL(QUrl(address)), "isPlaylist");
}

// Each address gets two verdicts, because an entry from a remote list is held to stricter rules
// than one from a local list. The rows fall into four groups: both allow it, both allow it as
// multicast, only local allows it, neither allows it.
void TestSourceRouting::playableEntryAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("fromRemoteList");
    QTest::addColumn<bool>("fromLocalList");
    for (const char *stream : {"http://h/a", "HTTPS://h/a", "rtmp://h/live", "rtmpte://h/live",
                               "rtsp://h:554/x", "rtsps://h/x", "srt://h:9000", "mms://h/x", "mmsh://h/x"}) {
        // The address doubles as the row name, so a failure report shows directly which one was
        // judged wrongly. The characters are converted to QString to fit the column.
        QTest::newRow(stream) << stream << true << true;
    }
    // Datagram protocols from a remote list only for multicast groups.
    for (const char *group : {"udp://@239.0.0.1:1234", "udp://239.255.1.1:5000", "rtp://224.0.0.251:5004",
                              "udp://@[ff02::1]:1234"}) {
        QTest::newRow(group) << group << true << true;
    }
    for (const char *unicast : {"udp://@:1234", "udp://@0.0.0.0:1234", "udp://192.168.1.5:1234",
                                "rtp://10.0.0.1:5004", "udp://[::]:1234", "udp://tv.example:1234"}) {
        QTest::newRow(unicast) << unicast << false << true;
    }
    QTest::newRow("file") << "file:///media/a.mkv" << false << true;
    // mpv's own protocols and everything else, from any list.
    for (const char *other :
         {"fdclose://3", "fd://0", "av://v4l2:/dev/video0", "avdevice://x", "slice://0-10@file:///a",
          "appending://file:///a", "memory://x", "lavf://file:///a", "concat:a|b", "/etc/passwd",
          "smb://h/share/x.mp4", "ftp://h/x.ts", "data:text/plain,x", "ytdl://x", "", "noscheme"}) {
        QTest::newRow(other) << other << false << false;
    }
}

void TestSourceRouting::playableEntryAddresses()
{
    QFETCH(QString, address);
    QTEST(SourceRouter::isPlayableEntryAddress(address, PlaylistOrigin::remote), "fromRemoteList");
    QTEST(SourceRouter::isPlayableEntryAddress(address, PlaylistOrigin::local), "fromLocalList");
}

// Each row is used twice by the test, once for route() alone and once for openRemote() on a model,
// so the addresses that lead to a connection use port 1 on the local host.
void TestSourceRouting::openRemoteRoutes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<SourceRoute>("route");

    // Without a scheme the address is rejected even though its path ends in .m3u8; no scheme is
    // filled in for the user.
    QTest::newRow("no scheme") << "127.0.0.1:1/live.m3u8" << SourceRoute::rejected;
    QTest::newRow("file scheme") << "file:///tmp/clip.mp4" << SourceRoute::rejected;
    QTest::newRow("ftp scheme") << "ftp://127.0.0.1:1/clip.mp4" << SourceRoute::rejected;
    QTest::newRow("empty") << "   " << SourceRoute::rejected;
    QTest::newRow("video-service link")
        << "https://www.youtube.com/watch?v=dQw4w9WgXcQ" << SourceRoute::videoServiceLink;
    QTest::newRow("bracketed video-service link")
        << " <https://youtu.be/dQw4w9WgXcQ> " << SourceRoute::videoServiceLink;
    QTest::newRow("m3u") << "http://127.0.0.1:1/tv/List.M3U" << SourceRoute::playlist;
    QTest::newRow("m3u_plus") << "[tv](http://127.0.0.1:1/get.php?type=m3u_plus)" << SourceRoute::playlist;
    // Scheme and extension are in mixed case on purpose: the route must still be liveStream, not
    // directStream or rejected.
    QTest::newRow("hls") << "HTTP://127.0.0.1:1/live/index.M3U8" << SourceRoute::liveStream;
    QTest::newRow("direct stream") << "https://127.0.0.1:1/movie.mp4" << SourceRoute::directStream;
}

// First checks the classification, then that openRemote() acts on it. The model starts with a
// one-entry playlist titled "before", so that both an emptied list and an untouched one can be
// told apart from a model that never had a list.
void TestSourceRouting::openRemoteRoutes()
{
    QFETCH(QString, text);
    QFETCH(SourceRoute, route);
    QCOMPARE(SourceRouter::route(text).route, route);

    ModelFixture f;
    // A list loaded before: a valid address empties it, a rejected one leaves it.
    QTemporaryDir dir;
    const QString path = dir.filePath("before.m3u");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#EXTM3U\n#EXTINF:-1,Kept\nhttp://127.0.0.1:1/k.ts\n");
    // Closing flushes the buffered text to disk; the import below opens the file by its path and
    // could otherwise find it empty.
    file.close();
    f.chooser.answer = QUrl::fromLocalFile(path);
    f.model->importLocalM3U(std::nullopt);
    // These two checks pin the starting state. Without them the final isEmpty() check would also
    // pass if the import had loaded nothing.
    QCOMPARE(f.model->playlist().size(), 1);
    QCOMPARE(f.model->title(), QStringLiteral("before"));

    // waitFor() runs an event loop until the coroutine has finished, so the checks below see the
    // outcome of the open and not a state halfway through.
    QCoro::waitFor(f.model->openRemote(text, std::nullopt));
    ModelFixture::settle();
    const PlayerModel &m = *f.model;
    QVERIFY(!m.isLoading());
    switch (route) {
    case SourceRoute::rejected:
        QCOMPARE(m.errorMessage(), QStringLiteral("Enter a valid HTTP or HTTPS address."));
        QCOMPARE(m.playlist().size(), 1);
        QCOMPARE(m.title(), QStringLiteral("before"));
        QVERIFY(!f.engine->hasCurrentItem());
        // Returns instead of breaking, because the check after the switch expects an empty
        // playlist and a rejected address must keep its one entry.
        return;
    case SourceRoute::videoServiceLink:
        QCOMPARE(m.youtubeVideoID(), QStringLiteral("dQw4w9WgXcQ"));
        QCOMPARE(m.title(), QStringLiteral("TavrinMediaPlayer"));
        // The model reports playing while the engine has no item: a video-service link is tracked
        // by its video ID and not handed to the engine.
        QVERIFY(m.isPlaying() && !m.isLiveStream());
        QVERIFY(!f.engine->hasCurrentItem());
        QVERIFY(m.errorMessage().isNull());
        break;
    case SourceRoute::playlist:
        // The download went to the closed port: proof that it was fetched, not played.
        QVERIFY2(m.errorMessage().startsWith(QStringLiteral("Could not open playlist: ")),
                 qPrintable(m.errorMessage()));
        QVERIFY(!f.engine->hasCurrentItem());
        // The failed download leaves the old title in place, although the old entries are gone by
        // the check after the switch.
        QCOMPARE(m.title(), QStringLiteral("before"));
        break;
    case SourceRoute::directStream:
    case SourceRoute::liveStream:
        QCOMPARE(f.engine->currentItemAddress(), QUrl(SourceRouter::normalizedRemoteAddress(text)));
        QCOMPARE(m.isLiveStream(), route == SourceRoute::liveStream);
        QCOMPARE(m.title(), QStringLiteral("TavrinMediaPlayer"));
        QVERIFY(m.errorMessage().isNull());
        break;
    }
    QVERIFY(m.playlist().isEmpty());
}

// Covers a stream that is already playing: a rejected address may set the error message, but
// title, playback and the engine's item must stay as they were.
void TestSourceRouting::rejectedAddressLeavesTheListAlone()
{
    ModelFixture f;
    QCoro::waitFor(
        f.model->openRemote(QStringLiteral("http://127.0.0.1:1/live.m3u8"), QStringLiteral("  Live ")));
    // The given name "  Live " is trimmed before it becomes the title.
    QCOMPARE(f.model->title(), QStringLiteral("Live"));
    // The spy is created after the first open, so the count of 0 below speaks for the rejected
    // address alone.
    QSignalSpy title(f.model.get(), &PlayerModel::titleChanged);
    QCoro::waitFor(f.model->openRemote(QStringLiteral("mailto:someone@example.com"), std::nullopt));
    QCOMPARE(f.model->errorMessage(), QStringLiteral("Enter a valid HTTP or HTTPS address."));
    QCOMPARE(title.count(), 0);
    QVERIFY(f.model->isPlaying());
    QCOMPARE(f.engine->currentItemAddress(), QUrl("http://127.0.0.1:1/live.m3u8"));
}

void TestSourceRouting::clearAndDiscardForgetOnlyWebSources()
{
    ModelFixture f;
    // A remembered local file survives clearNetworkStream().
    f.model->play(QUrl::fromLocalFile("/media/a.mp4"), std::nullopt, false);
    f.model->clearNetworkStream();
    QVERIFY(!f.engine->hasCurrentItem());
    QCOMPARE(f.model->title(), QStringLiteral("No Media Selected"));
    // Starting playback again with nothing loaded falls back to the remembered source, which
    // proves that the local file was kept although the engine had been emptied.
    f.model->togglePlayback();
    QCOMPARE(f.engine->currentItemAddress(), QUrl::fromLocalFile("/media/a.mp4"));

    // A web stream and web content are forgotten.
    for (const QString &address :
         {QStringLiteral("http://127.0.0.1:1/s.m3u8"), QStringLiteral("https://youtu.be/dQw4w9WgXcQ")}) {
        QCoro::waitFor(f.model->openRemote(address, std::nullopt));
        f.model->clearNetworkStream();
        QVERIFY(!f.model->lastPlayableSource());
        // With no source remembered, the same call has nothing to fall back on and shows a toast
        // instead of starting playback.
        f.model->togglePlayback();
        QCOMPARE(f.model->toastMessage(),
                 QStringLiteral("No media or URL is available. Open a file or enter a stream URL."));
    }

    // discardLastRemoteSource() alone changes nothing else.
    QCoro::waitFor(f.model->openRemote(QStringLiteral("http://127.0.0.1:1/s.ts"), QStringLiteral("S")));
    f.model->discardLastRemoteSource();
    QVERIFY(!f.model->lastPlayableSource());
    // Discarding drops the memory of the source only; the stream that is running goes on, with its
    // title.
    QVERIFY(f.model->isPlaying());
    QCOMPARE(f.model->title(), QStringLiteral("S"));
}

void TestSourceRouting::importLocalPlaylist_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<std::optional<QString>>("displayName");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("expected"); // title, or the error message

    // Six entries, of which three may survive: the web address, the relative clip.mp4 and the file
    // address. The other three use refused protocols, which is why the rows below expect 3.
    const QByteArray list = "#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:1/one.ts\n#EXTINF:-1,Two\nclip.mp4\n"
                            "#EXTINF:-1,Three\nfile:///media/three.mkv\n"
                            // mpv's own protocols never reach the list, local or not.
                            "#EXTINF:-1,Camera\nav://v4l2:/dev/video0\n#EXTINF:-1,Descriptor\nfdclose://3\n"
                            "#EXTINF:-1,Slice\nslice://0-100@file:///media/three.mkv\n";
    // Only the last suffix is cut from my.channels.m3u, so the title keeps its inner dot. A
    // display name takes precedence, but one that is blank after trimming counts as not given.
    QTest::newRow("file name as title") << list << std::optional<QString>() << 3 << "my.channels";
    QTest::newRow("display name") << list << std::optional<QString>("  Sports \n") << 3 << "Sports";
    QTest::newRow("blank display name") << list << std::optional<QString>("  ") << 3 << "my.channels";
    // The contents are wrapped in QByteArray explicitly because a bare literal would be stored as
    // QString and not match the column type.
    QTest::newRow("no entry") << QByteArray("#EXTM3U\n# nothing\n") << std::optional<QString>() << 0
                              << "Could not import playlist: No playable address was found in the playlist.";
}

void TestSourceRouting::importLocalPlaylist()
{
    QFETCH(QByteArray, contents);
    QFETCH(std::optional<QString>, displayName);
    QFETCH(int, entries);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("my.channels.m3u");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();

    ModelFixture f;
    // Something is already playing before the import, so the checks at the end can show that
    // neither a successful nor a failed import disturbs it.
    f.model->play(QUrl("http://127.0.0.1:1/playing.ts"), QStringLiteral("Playing"), true);
    f.chooser.answer = QUrl::fromLocalFile(path);
    f.model->importLocalM3U(displayName);
    QCOMPARE(f.chooser.requests.last().title, QStringLiteral("Import M3U Playlist"));
    QCOMPARE(f.chooser.requests.last().prompt, QStringLiteral("Import"));
    QCOMPARE(f.chooser.requests.last().extensions, QStringList{"m3u"});
    // A failed comparison leaves the function at once, so this also guards the at(1) and at(2)
    // accesses below.
    QCOMPARE(f.model->playlist().size(), entries);
    if (entries > 0) {
        QCOMPARE(f.model->title(), expected);
        QVERIFY(f.model->errorMessage().isNull());
        // Entries of a local playlist may name local files, relative ones against the file.
        QCOMPARE(f.model->playlist().at(1).url, QUrl::fromLocalFile(dir.filePath("clip.mp4")).toString());
        QCOMPARE(f.model->playlist().at(2).url, QStringLiteral("file:///media/three.mkv"));
    } else {
        QCOMPARE(f.model->errorMessage(), expected);
        // A playlist without usable entries reports an error and keeps the title of what is
        // playing.
        QCOMPARE(f.model->title(), QStringLiteral("Playing"));
    }
    // Native playback is not touched.
    QCOMPARE(f.engine->currentItemAddress(), QUrl("http://127.0.0.1:1/playing.ts"));
}

// Covers three ways an import can end without a list: no file chosen, a file that does not exist,
// and a path that is not a regular file.
void TestSourceRouting::cancelledImportChangesNothing()
{
    ModelFixture f;
    // The rejected address leaves an error message behind. The import that follows has no chooser
    // answer set, and finding the same message afterwards shows that it did not even clear the
    // error.
    QCoro::waitFor(f.model->openRemote(QStringLiteral("ftp://x"), std::nullopt));
    f.model->importLocalM3U(QStringLiteral("Name"));
    QCOMPARE(f.model->errorMessage(), QStringLiteral("Enter a valid HTTP or HTTPS address."));

    f.chooser.answer = QUrl::fromLocalFile(QStringLiteral("/nonexistent/dir/list.m3u"));
    f.model->importLocalM3U(std::nullopt);
    QCOMPARE(f.model->errorMessage(), QStringLiteral("Could not import playlist: No such file or directory"));

    // A pipe would never end (and block the window while it is read).
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe.m3u"));
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so a missing file-type check would show up as a hanging test.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    f.chooser.answer = QUrl::fromLocalFile(dir.filePath("pipe.m3u"));
    f.model->importLocalM3U(std::nullopt);
    QCOMPARE(f.model->errorMessage(),
             QStringLiteral("Could not import playlist: Only regular files can be imported."));
}

// The guiless main creates a QCoreApplication, which supplies the event loop needed by waitFor()
// without requiring a display. The moc file is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSourceRouting)
#include "tst_sourcerouting.moc"
