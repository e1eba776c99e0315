/*
 * Runs PlayerModel::openRemote() against an HTTP server on the loopback address and checks what
 * reaches the model: entries, title, error text, loading flag and byte count. A case registers a
 * Response for a path on the shared server_, builds a ModelFixture and waits for the coroutine; a
 * response can be delayed, held until release(), trickled or made endless to set the timing. Since
 * server_ outlives the cases, a new case needs paths of its own. Size and time limits go in
 * through PlaylistLoaderLimits, so refusals can be reached quickly. The redirect from https uses
 * two servers of its own.
 */
#include "localhttpserver.h"
#include "modelfixture.h"
#include "playlistparser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// `bytes` as one gzip member, made by the system's gzip.
QByteArray gzipped(const QByteArray &bytes)
{
    // Both pipes are served inside waitForFinished(), so a body of several megabytes does not
    // block. Closing the write channel tells gzip that its input has ended; without it the wait
    // would run its full minute. If gzip cannot be started, the result is empty.
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {"-c", "-9", "-n"});
    gzip.write(bytes);
    gzip.closeWriteChannel();
    gzip.waitForFinished(60'000);
    return gzip.readAllStandardOutput();
}

} // namespace

// Remote playlists downloaded from a server on 127.0.0.1: what is applied, what is reported, and
// that only the latest request may change anything.
class TestPlaylistLoading : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void realPlaylistsLoad_data();
    void realPlaylistsLoad();
    void failuresAreReported_data();
    void failuresAreReported();
    void bodyThatIsNotUtf8IsReadAsLatin1();
    void utf16BodyWithoutAMarkIsRead_data();
    void utf16BodyWithoutAMarkIsRead();
    void headerAndAddressFollowTheList();
    void onlyTheLatestRequestApplies();
    void otherRoutesDropARunningDownload_data();
    void otherRoutesDropARunningDownload();
    void listStillParsingIsNeverApplied_data();
    void listStillParsingIsNeverApplied();
    void downloadedPlaylistsNameOnlyNetworkStreams();
    void modelDestroyedDuringADownload();
    void silentServerTimesOut();
    void hostileAndFaultyAnswersNameWhatHappened_data();
    void hostileAndFaultyAnswersNameWhatHappened();
    void compressedBodyIsRefusedAtTheCap();
    void progressCountsTheBytesSoFar();
    void secureAddressRedirectingToAPlainOneIsFollowed();

private:
    // A real playlist with every http(s) address moved to the local server.
    QByteArray localized(const QString &fileName) const;

    LocalHttpServer server_;
};

void TestPlaylistLoading::initTestCase()
{
    QVERIFY(server_.isListening());
}

QByteArray TestPlaylistLoading::localized(const QString &fileName) const
{
    QFile file(QStringLiteral(TAVRIN_PLAYLIST_DATA_DIR "/") + fileName);
    // A missing data file gives an empty body. The caller checks for that, so the case fails at
    // its cause and not later as a download error.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString text = QString::fromUtf8(file.readAll());
    // Matches the scheme and what follows up to the first slash, white space or quote, so host and
    // port are replaced and the path stays. The quote matters for addresses inside quoted
    // attributes.
    static const QRegularExpression remote(QStringLiteral("https?://[^/\\s\"]+"));
    text.replace(remote, server_.url(QString()).toString());
    return text.toUtf8();
}

void TestPlaylistLoading::realPlaylistsLoad_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<std::optional<QString>>("displayName");
    QTest::addColumn<QString>("title");
    QTest::newRow("pbs") << "us_pbs__2021-12-25__5ad8559.m3u" << std::optional<QString>() << "IPTV Playlist";
    QTest::newRow("rakuten") << "es_rakuten__2025-05-11__aae1965.m3u" << std::optional<QString>(" Rakuten\n")
                             << "Rakuten";
    QTest::newRow("denstv") << "id_denstv__2026-02-27__d032015.m3u" << std::optional<QString>("   ")
                            << "IPTV Playlist";
}

void TestPlaylistLoading::realPlaylistsLoad()
{
    QFETCH(QString, fileName);
    QFETCH(std::optional<QString>, displayName);
    const QByteArray body = localized(fileName);
    QVERIFY(!body.isEmpty());
    server_.setResponse("/lists/" + fileName, {200, body, "audio/x-mpegurl"});
    const QUrl address = server_.url("/lists/" + fileName);

    ModelFixture f;
    // Something is playing before the list arrives, so the checks at the end can tell whether
    // loading it disturbed the engine or the remembered source.
    f.model->play(QUrl("http://127.0.0.1:1/playing.ts"), QStringLiteral("Playing"), true);
    QSignalSpy loading(f.model.get(), &PlayerModel::isLoadingChanged);
    QCoro::waitFor(f.model->openRemote(address.toString(), displayName));

    // The expected entries come from parsing the same bytes directly, with the same address as
    // base for relative entries. std::get throws if the parser reported an error, so an unreadable
    // list cannot pass as an empty one.
    const auto expected = std::get<ParsedPlaylist>(PlaylistParser::parseData(body, address)).entries;
    QCOMPARE(f.model->playlist().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(f.model->playlist().at(i).name, expected.at(i).name);
        QCOMPARE(f.model->playlist().at(i).url, expected.at(i).url);
    }
    QTEST(f.model->title(), "title");
    QVERIFY(f.model->errorMessage().isNull());
    QVERIFY(!f.model->isLoading());
    QCOMPARE(loading.count(), 2);
    // Loading a list leaves native playback alone and is not remembered for replay.
    QCOMPARE(f.engine->currentItemAddress(), QUrl("http://127.0.0.1:1/playing.ts"));
    const auto &remembered = std::get<LastPlayableSource::Media>(f.model->lastPlayableSource()->source);
    QCOMPARE(remembered.url, QUrl("http://127.0.0.1:1/playing.ts"));
}

void TestPlaylistLoading::failuresAreReported_data()
{
    QTest::addColumn<LocalHttpServer::Response>("response");
    QTest::addColumn<QString>("message");

    const QString prefix = QStringLiteral("Could not open playlist: ");
    const QByteArray list = "#EXTM3U\n#EXTINF:-1,A\nhttp://127.0.0.1:1/a.ts\n";
    QTest::newRow("404") << LocalHttpServer::Response{404, "no such list"}
                         << prefix + "The server returned HTTP status 404.";
    // The body is a valid list, yet the status decides: an error answer must not be applied
    // because it happens to parse.
    QTest::newRow("500 with a playlist body")
        << LocalHttpServer::Response{500, list} << prefix + "The server returned HTTP status 500.";
    QTest::newRow("no entry") << LocalHttpServer::Response{200, "#EXTM3U\n#EXTINF:-1,Nothing\n"}
                              << prefix + "No playable address was found in the playlist.";
    // Repeated 200 times so that there is a body to break off in the middle. What arrived before
    // the break may be well formed and still must not be shown.
    LocalHttpServer::Response cut{200, list.repeated(200)};
    cut.closeMidBody = true;
    QTest::newRow("connection closed mid-body") << cut << prefix + "*";
}

void TestPlaylistLoading::failuresAreReported()
{
    QFETCH(LocalHttpServer::Response, response);
    QFETCH(QString, message);
    const QString path = "/fail/" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".m3u";
    server_.setResponse(path, response);

    ModelFixture f;
    QCoro::waitFor(f.model->openRemote(server_.url(path).toString(), std::nullopt));
    if (message.endsWith(u'*')) {
        // Qt's own text for the network error, after the prefix.
        message.chop(1);
        QVERIFY2(f.model->errorMessage().startsWith(message) &&
                     f.model->errorMessage().size() > message.size(),
                 qPrintable(f.model->errorMessage()));
    } else {
        QCOMPARE(f.model->errorMessage(), message);
    }
    QVERIFY(f.model->playlist().isEmpty());
    QVERIFY(!f.model->isLoading());
    QCOMPARE(f.model->title(), QStringLiteral("No Media Selected"));
}

void TestPlaylistLoading::bodyThatIsNotUtf8IsReadAsLatin1()
{
    // In UTF-8 the byte E9 must be followed by two continuation bytes. Here a space, a letter or a
    // line end follows, so decoding fails and the bytes are read as Latin-1, where E9 is é.
    server_.setResponse("/latin1.m3u",
                        {200, "#EXTM3U\n#EXTINF:-1,Caf\xe9 T\xe9l\xe9\nhttp://127.0.0.1:1/c.ts\n"});
    ModelFixture f;
    QCoro::waitFor(f.model->openRemote(server_.url("/latin1.m3u").toString(), std::nullopt));
    QCOMPARE(f.model->playlist().size(), 1);
    QCOMPARE(f.model->playlist().first().name, QStringLiteral("Café Télé"));
}

void TestPlaylistLoading::utf16BodyWithoutAMarkIsRead_data()
{
    QTest::addColumn<bool>("littleEndian");
    QTest::newRow("little-endian") << true;
    QTest::newRow("big-endian") << false;
}

// As some Windows tools save a list: UTF-16 and no byte-order mark.
void TestPlaylistLoading::utf16BodyWithoutAMarkIsRead()
{
    QFETCH(bool, littleEndian);
    const QString list =
        QStringLiteral("#EXTM3U\r\n#EXTINF:-1,\u0394 Caf\u00E9\r\nhttp://127.0.0.1:1/c.ts\r\n"
                       "#EXTINF:-1,Two\r\nhttp://127.0.0.1:1/d.ts\r\n");
    QByteArray body;
    for (const QChar c : list) {
        // Splits the 16-bit unit by hand: 0394 becomes 94 03 in little-endian and 03 94 in
        // big-endian order, while a C, 0043, becomes 43 00 or 00 43.
        const char low = static_cast<char>(c.unicode() & 0xFF);
        const char high = static_cast<char>(c.unicode() >> 8);
        body.append(littleEndian ? low : high).append(littleEndian ? high : low);
    }
    server_.setResponse("/utf16.m3u", {200, body});
    ModelFixture f;
    QCoro::waitFor(f.model->openRemote(server_.url("/utf16.m3u").toString(), std::nullopt));
    QCOMPARE(f.model->playlist().size(), 2);
    QCOMPARE(f.model->playlist().first().name, QStringLiteral("\u0394 Caf\u00E9"));
    QCOMPARE(f.model->playlist().last().url, QStringLiteral("http://127.0.0.1:1/d.ts"));
}

// The guides and title of the #EXTM3U line and the list's own address reach the model with the
// entries, in one change, for a download and an import alike, and go with the list.
void TestPlaylistLoading::headerAndAddressFollowTheList()
{
    // Several features in one list: two guides in one attribute, split at the comma; a title after
    // the attributes; and request headers given in two ways, by a #EXTVLCOPT line and after the |
    // of the address.
    const QByteArray body =
        "#EXTM3U x-tvg-url=\"http://127.0.0.1:1/a.xml, http://127.0.0.1:1/b.xml.gz\","
        "Home TV\n#EXTINF:-1 tvg-id=\"one.tv\" tvg-chno=\"1\",One\n"
        "#EXTVLCOPT:http-user-agent=Box/1.0\nhttp://127.0.0.1:1/one.ts|Referer=http://r.example/\n";
    server_.setResponse("/guided.m3u", {200, body});
    ModelFixture f;
    QSignalSpy changes(f.model.get(), &PlayerModel::playlistChanged);
    const QUrl address = server_.url("/guided.m3u");
    QCoro::waitFor(f.model->openRemote(address.toString(), std::nullopt));
    // A single signal covers entries, guides, title and address, so a slot on playlistChanged must
    // find the other three already in place.
    QCOMPARE(changes.count(), 1);
    // property() looks the value up by name, as QML bindings do, so this also fails if no property
    // is declared under that name.
    QCOMPARE(f.model->property("playlistGuideAddresses").toStringList(),
             (QStringList{"http://127.0.0.1:1/a.xml", "http://127.0.0.1:1/b.xml.gz"}));
    QCOMPARE(f.model->property("playlistTitle").toString(), QStringLiteral("Home TV"));
    QCOMPARE(f.model->property("playlistAddress").toString(), address.toString());
    const PlaylistEntry &entry = f.model->playlist().at(0);
    QCOMPARE(entry.url, QStringLiteral("http://127.0.0.1:1/one.ts"));
    QCOMPARE(entry.tvgID, QStringLiteral("one.tv"));
    QCOMPARE(entry.channelNumber, QStringLiteral("1"));
    QCOMPARE(entry.requestHeaders,
             (QList<PlaylistRequestHeader>{{"User-Agent", "Box/1.0"}, {"Referer", "http://r.example/"}}));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("plain.m3u"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#EXTM3U\nhttp://127.0.0.1:1/two.ts\n");
    // Closed before the import so that the bytes are in the file, not in QFile's buffer, when the
    // model reads it.
    file.close();
    f.chooser.answer = QUrl::fromLocalFile(file.fileName());
    f.model->importLocalM3U(std::nullopt);
    QCOMPARE(changes.count(), 2);
    // The new list has no guides and no title, and those of the first list must not linger beside
    // its entries.
    QVERIFY(f.model->playlistGuideAddresses().isEmpty());
    QVERIFY(f.model->playlistTitle().isEmpty());
    QCOMPARE(f.model->playlistAddress(), QUrl::fromLocalFile(file.fileName()).toString());

    f.model->clearNetworkStream();
    QCOMPARE(changes.count(), 3);
    QVERIFY(f.model->playlist().isEmpty());
    QVERIFY(f.model->playlistAddress().isEmpty());
}

void TestPlaylistLoading::onlyTheLatestRequestApplies()
{
    // The first answer is ready after 100 ms, the second after 400 ms, so the outdated one comes
    // while the newer request is still waiting.
    LocalHttpServer::Response first{200, "#EXTM3U\n#EXTINF:-1,First\nhttp://127.0.0.1:1/first.ts\n"};
    first.delay = 100ms;
    LocalHttpServer::Response second{200, "#EXTM3U\n#EXTINF:-1,Second\nhttp://127.0.0.1:1/second.ts\n"};
    second.delay = 400ms;
    server_.setResponse("/race/first.m3u", first);
    server_.setResponse("/race/second.m3u", second);

    ModelFixture f;
    QSignalSpy loading(f.model.get(), &PlayerModel::isLoadingChanged);
    QSignalSpy playlist(f.model.get(), &PlayerModel::playlistChanged);
    QCoro::Task<> firstTask =
        f.model->openRemote(server_.url("/race/first.m3u").toString(), QStringLiteral("First"));
    QVERIFY(f.model->isLoading());
    QCoro::Task<> secondTask =
        f.model->openRemote(server_.url("/race/second.m3u").toString(), QStringLiteral("Second"));
    QCoro::waitFor(firstTask);
    QTest::qWait(200); // past the first answer's delay
    // The first answer's time has passed, the second's has not. Loading must still be on: the end
    // of the dropped request may not switch off a flag that now belongs to the second.
    QVERIFY(f.model->isLoading());
    QVERIFY(f.model->playlist().isEmpty());
    QCoro::waitFor(secondTask);

    QCOMPARE(f.model->playlist().size(), 1);
    QCOMPARE(f.model->playlist().first().name, QStringLiteral("Second"));
    QCOMPARE(f.model->title(), QStringLiteral("Second"));
    QVERIFY(!f.model->isLoading());
    QCOMPARE(loading.count(), 2); // true once, false once
    QCOMPARE(playlist.count(), 1);
}

void TestPlaylistLoading::otherRoutesDropARunningDownload_data()
{
    QTest::addColumn<QString>("interruption"); // an address to open, or "clear"
    QTest::addColumn<QString>("errorMessage");
    QTest::newRow("direct stream") << "http://127.0.0.1:1/other.m3u8" << QString();
    QTest::newRow("video-service link") << "https://youtu.be/dQw4w9WgXcQ" << QString();
    QTest::newRow("clear") << "clear" << QString();
    // An address that is refused also ends the running download, and its error must still stand
    // after the dropped one has finished.
    QTest::newRow("rejected address") << "ftp://127.0.0.1:1/x"
                                      << "Enter a valid HTTP or HTTPS address.";
}

void TestPlaylistLoading::otherRoutesDropARunningDownload()
{
    QFETCH(QString, interruption);
    QFETCH(QString, errorMessage);
    LocalHttpServer::Response slow{200, "#EXTM3U\n#EXTINF:-1,Late\nhttp://127.0.0.1:1/late.ts\n"};
    slow.held = true;
    server_.setResponse("/slow.m3u", slow);

    ModelFixture f;
    QCoro::Task<> download = f.model->openRemote(server_.url("/slow.m3u").toString(), std::nullopt);
    // Waits until the request has reached the server. Without this the interruption could come
    // before there is a download to drop.
    QTRY_COMPARE(server_.heldCount("/slow.m3u"), 1);
    QVERIFY(f.model->isLoading());
    if (interruption == u"clear") {
        f.model->clearNetworkStream();
    } else {
        QCoro::waitFor(f.model->openRemote(interruption, std::nullopt));
    }
    // The answer is still held at this point, so the flag has gone off because of the
    // interruption, not because the download ended.
    QVERIFY(!f.model->isLoading());
    server_.release("/slow.m3u");
    QCoro::waitFor(download);
    QTest::qWait(50);
    QVERIFY(f.model->playlist().isEmpty());
    QVERIFY(!f.model->isLoading());
    QCOMPARE(f.model->errorMessage(), errorMessage);
}

void TestPlaylistLoading::listStillParsingIsNeverApplied_data()
{
    QTest::addColumn<QString>("interruption"); // an address to open, or "clear"
    QTest::addColumn<QStringList>("names");    // of the list applied in the end
    QTest::newRow("clear") << "clear" << QStringList();
    QTest::newRow("direct stream") << "http://127.0.0.1:1/other.ts" << QStringList();
    QTest::newRow("another playlist") << "/parse/second.m3u" << QStringList{"Second"};
}

void TestPlaylistLoading::listStillParsingIsNeverApplied()
{
    QFETCH(QString, interruption);
    QFETCH(QStringList, names);
    QByteArray large = "#EXTM3U\n";
    // 20,000 entries give the parser enough work for the interruption to come before its result.
    for (int i = 0; i < 20'000; ++i) {
        large += "#EXTINF:-1 group-title=\"G\",Old " + QByteArray::number(i) + "\nhttp://127.0.0.1:1/" +
                 QByteArray::number(i) + ".ts\n";
    }
    server_.setResponse("/parse/large.m3u", {200, large});
    server_.setResponse("/parse/second.m3u", {200, "#EXTM3U\n#EXTINF:-1,Second\nhttp://127.0.0.1:1/s.ts\n"});

    ModelFixture f;
    QSignalSpy applied(f.model.get(), &PlayerModel::playlistChanged);
    // Holds the second request's coroutine so that it can be awaited after the first. It stays
    // empty when the interruption is "clear".
    std::optional<QCoro::Task<>> interrupting;
    // The moment the old body is complete and goes to the parser, the user moves on.
    connect(
        &f.model->playlistLoader(), &PlaylistLoader::parsingStarted, f.model.get(),
        [&] {
            // The connection is single-shot because a second playlist emits parsingStarted too
            // when its body is complete; this slot would then open it once more.
            if (interruption == u"clear") {
                f.model->clearNetworkStream();
            } else {
                const QString address =
                    interruption.startsWith(u'/') ? server_.url(interruption).toString() : interruption;
                interrupting.emplace(f.model->openRemote(address, std::nullopt));
            }
        },
        Qt::SingleShotConnection);
    QCoro::waitFor(f.model->openRemote(server_.url("/parse/large.m3u").toString(), QStringLiteral("Old")));
    if (interrupting) {
        QCoro::waitFor(*interrupting);
    }
    // The old list may still be in the parser when openRemote() has returned. Waiting for the pool
    // and then settling lets its result arrive, so a list applied late would be seen by the checks
    // below.
    QThreadPool::globalInstance()->waitForDone();
    ModelFixture::settle();

    QStringList shown;
    for (const PlaylistEntry &entry : f.model->playlist()) {
        shown << entry.name;
    }
    QCOMPARE(shown, names);
    // 1 when the second list was applied, 0 otherwise. A count of 2 would mean that the old list
    // was shown for a moment.
    QCOMPARE(applied.count(), names.isEmpty() ? 0 : 1);
    QVERIFY(f.model->title() != u"Old");
    QVERIFY(!f.model->isLoading());
}

void TestPlaylistLoading::downloadedPlaylistsNameOnlyNetworkStreams()
{
    // A list from the network may not point at local files or shares, so the file and smb entries
    // are dropped. The relative channel.ts is resolved against the list's own address, becomes an
    // http one and stays.
    const QByteArray mixed = "#EXTM3U\n"
                             "#EXTINF:-1,Local file\nfile:///etc/passwd\n"
                             "#EXTINF:-1,Relative\nchannel.ts\n"
                             "#EXTINF:-1,Share\nsmb://127.0.0.1/share/a.mp4\n"
                             "#EXTINF:-1,Multicast\nudp://@239.0.0.1:1234\n"
                             "#EXTINF:-1,RTMP\nrtmp://127.0.0.1:1/live/a\n";
    server_.setResponse("/mixed.m3u", {200, mixed});
    server_.setResponse("/local-only.m3u", {200, "#EXTM3U\n#EXTINF:-1,Home\nfile:///home/user/video.mp4\n"});

    ModelFixture f;
    QCoro::waitFor(f.model->openRemote(server_.url("/mixed.m3u").toString(), std::nullopt));
    QStringList names;
    for (const PlaylistEntry &entry : f.model->playlist()) {
        names << entry.name;
    }
    QCOMPARE(names, QStringList({"Relative", "Multicast", "RTMP"}));
    QCOMPARE(f.model->playlist().first().url, server_.url("/channel.ts").toString());

    QCoro::waitFor(f.model->openRemote(server_.url("/local-only.m3u").toString(), std::nullopt));
    QCOMPARE(f.model->errorMessage(),
             QStringLiteral("Could not open playlist: No playable address was found in the playlist."));
}

void TestPlaylistLoading::modelDestroyedDuringADownload()
{
    LocalHttpServer::Response held{200, "#EXTM3U\n#EXTINF:-1,A\nhttp://127.0.0.1:1/a.ts\n"};
    held.held = true;
    server_.setResponse("/orphan.m3u", held);
    // Declared outside the block so that the task outlives the model and can be examined after it.
    QCoro::Task<> download;
    {
        ModelFixture f;
        download = f.model->openRemote(server_.url("/orphan.m3u").toString(), std::nullopt);
        // The model has to go while the answer is held and the coroutine is suspended on it.
        // Leaving the block earlier could test a request not yet sent.
        QTRY_COMPARE(server_.heldCount("/orphan.m3u"), 1);
    }
    // The download was abandoned with its model; its coroutine has ended without touching it.
    QVERIFY(download.isReady());
    server_.release("/orphan.m3u");
    QTest::qWait(50);
}

void TestPlaylistLoading::silentServerTimesOut()
{
    LocalHttpServer::Response silent{200, "#EXTM3U\n"};
    silent.held = true;
    server_.setResponse("/silent.m3u", silent);
    PlaylistLoaderLimits limits;
    limits.idleTimeout = 200ms;
    ModelFixture f(nullptr, limits);
    QCoro::waitFor(f.model->openRemote(server_.url("/silent.m3u").toString(), std::nullopt));
    QCOMPARE(f.model->errorMessage(), QStringLiteral("Could not open playlist: The request timed out."));
    QVERIFY(!f.model->isLoading());
    server_.release("/silent.m3u");
}

void TestPlaylistLoading::hostileAndFaultyAnswersNameWhatHappened_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<LocalHttpServer::Response>("response");
    QTest::addColumn<QString>("message"); // after "Could not open playlist: "; empty when it loads

    const QByteArray entry = "#EXTINF:-1,A\nhttp://127.0.0.1:1/a.ts\n";
    LocalHttpServer::Response endless{200, "#EXTM3U\n" + entry.repeated(100)};
    endless.endless = true;
    QTest::newRow("endless list") << "/endless.m3u" << endless << "The playlist is larger than 1 MB.";
    LocalHttpServer::Response endlessStream{200, QByteArray(188, 'G'), "video/mp2t"};
    endlessStream.endless = true;
    // The query makes it a playlist address; the body is a TS stream that never ends.
    QTest::newRow("endless stream as a list")
        << "/stream.ts?output=m3u8" << endlessStream << "The playlist is larger than 1 MB.";
    // An entry is 37 bytes, so 40,000 of them are 1,480,000 bytes, above the limit of 1,048,576
    // that the test sets.
    QTest::newRow("list announced larger than the cap")
        << "/huge.m3u" << LocalHttpServer::Response{200, "#EXTM3U\n" + entry.repeated(40'000)}
        << "The playlist is larger than 1 MB.";
    // A piece arrives every 100 ms, so the connection is not silent for long. It is the deadline
    // for the whole download, 1 s here, that ends it.
    LocalHttpServer::Response trickling{200, "#EXTM3U\n" + entry};
    trickling.trickle = 100ms;
    QTest::newRow("trickling body") << "/trickle.m3u" << trickling
                                    << "The download did not finish within 1 second.";
    QTest::newRow("web page")
        << "/portal.m3u"
        << LocalHttpServer::Response{200,
                                     "<!DOCTYPE html>\n<html>\n<head><title>Log in</title>"
                                     "</head>\n<body>\n<a href=\"http://x/\">x</a>\n</body>\n"
                                     "</html>\n",
                                     "text/html; charset=utf-8"}
        << "The server returned a web page, not a playlist.";
    // The type alone does not condemn an answer: a list labelled text/html still loads, so the
    // body decides.
    QTest::newRow("list served as a web page")
        << "/html-list.m3u" << LocalHttpServer::Response{200, "#EXTM3U\n" + entry, "text/html"} << QString();
    LocalHttpServer::Response loop{302, {}};
    loop.headers = {"Location: /loop.m3u"};
    QTest::newRow("redirect loop") << "/loop.m3u" << loop << "The server redirected too many times.";
    LocalHttpServer::Response toFile{302, {}};
    toFile.headers = {"Location: file:///etc/passwd"};
    QTest::newRow("redirect to a file")
        << "/to-file.m3u" << toFile << "The server redirected to an address that is not a web address.";
    LocalHttpServer::Response toClosedPort{302, {}};
    toClosedPort.headers = {"Location: http://127.0.0.1:1/list.m3u"};
    QTest::newRow("redirect to an unreachable host")
        << "/to-nowhere.m3u" << toClosedPort << "The host 127.0.0.1 could not be reached.";
    const QByteArray list = "#EXTM3U\n" + entry;
    // Puts a Content-Encoding header on a body that is passed as it is. The coding is a mere
    // label, which lets the rows below pair a header with a body that does not match it.
    auto encoded = [](QByteArray body, QByteArray coding, QByteArray type = "audio/x-mpegurl") {
        LocalHttpServer::Response response{200, std::move(body), std::move(type)};
        response.headers = {"Content-Encoding: " + coding};
        return response;
    };
    QTest::newRow("gzip list") << "/gzip-list.m3u" << encoded(gzipped(list), "gzip") << QString();
    // zlib-wrapped, as the standard has it, and raw, as some servers send it.
    QTest::newRow("deflate list") << "/deflate-list.m3u" << encoded(qCompress(list).mid(4), "deflate")
                                  << QString();
    // qCompress() puts a 4-byte length before the zlib stream. Cutting 4 bytes leaves that stream;
    // cutting 6 also takes its 2-byte header, and chopping 4 takes the checksum at the end, which
    // leaves raw deflate.
    QTest::newRow("raw deflate list")
        << "/raw-deflate-list.m3u" << encoded(qCompress(list).mid(6).chopped(4), "deflate") << QString();
    // Whether the content is a web page can only be told after decompression, so that check has to
    // come later. This row and the next differ in content, not in type or coding.
    QTest::newRow("gzip list served as a web page")
        << "/gzip-page-list.m3u" << encoded(gzipped(list), "gzip", "text/html") << QString();
    QTest::newRow("gzip web page") << "/gzip-page.m3u"
                                   << encoded(gzipped("<html><body>Log in</body></html>"), "gzip",
                                              "text/html")
                                   << "The server returned a web page, not a playlist.";
    // Each member inflates to 4 MB; a body of them in a row is a bomb in a few kilobytes.
    const QByteArray line = "#EXTINF:-1,Bomb\nhttp://127.0.0.1:1/b.ts\n";
    // The line is 40 bytes, so a member holds 4,000,000 bytes and sixteen hold 64,000,000. The
    // first member alone passes 1 MB, so the count has to be kept while inflating.
    QTest::newRow("compression bomb")
        << "/bomb.m3u" << encoded(gzipped(line.repeated(100'000)).repeated(16), "gzip")
        << "The playlist is larger than 1 MB.";
    // The length is given because the text holds a zero byte, at which a plain string would end: 4
    // bytes of a proper gzip start and 27 of text make 31.
    QTest::newRow("broken compression")
        << "/corrupt.m3u" << encoded(QByteArray("\x1f\x8b\x08\x00garbage that is not deflate", 31), "gzip")
        << "The server's compressed answer could not be decompressed.";
    // A gzip member ends in 8 bytes of checksum and length. Cutting 12 also takes the last 4 bytes
    // of data, and what can still be inflated must not pass as the whole list.
    QTest::newRow("truncated compression") << "/cut.m3u" << encoded(gzipped(list).chopped(12), "gzip")
                                           << "The server's compressed answer could not be decompressed.";
    QTest::newRow("junk after the compressed body")
        << "/junk.m3u" << encoded(gzipped(list) + "junk", "gzip")
        << "The server's compressed answer could not be decompressed.";
    // The body is a plain, readable list, but its header names a coding the loader does not
    // accept, and the header is believed.
    QTest::newRow("unknown coding") << "/br.m3u" << encoded(list, "br")
                                    << "The server's compressed answer could not be decompressed.";
}

void TestPlaylistLoading::compressedBodyIsRefusedAtTheCap()
{
    // 300 MB of list in gzip members of 4 MB each, about a megabyte on the wire.
    const QByteArray line = "#EXTINF:-1,Bomb\nhttp://127.0.0.1:1/b.ts\n";
    // 4 MB divided by the 40-byte line gives 104,857 lines, or 4,194,280 bytes a member; 75 of
    // them make about 300 MB. The default limit of 64 MB is passed after some sixteen members.
    const QByteArray member = gzipped(line.repeated(4 * 1024 * 1024 / line.size()));
    LocalHttpServer::Response bomb{200, member.repeated(75), "audio/x-mpegurl"};
    bomb.headers = {"Content-Encoding: gzip"};
    server_.setResponse("/bomb300.m3u", bomb);
    ModelFixture f;
    // The window keeps answering while the body inflates: its timers fire.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(5);
    QCoro::waitFor(f.model->openRemote(server_.url("/bomb300.m3u").toString(), std::nullopt));
    QCOMPARE(f.model->errorMessage(),
             QStringLiteral("Could not open playlist: The playlist is larger than 64 MB."));
    QVERIFY(f.model->playlist().isEmpty());
    QVERIFY(ticks > 0);
}

void TestPlaylistLoading::hostileAndFaultyAnswersNameWhatHappened()
{
    QFETCH(QString, path);
    QFETCH(LocalHttpServer::Response, response);
    QFETCH(QString, message);
    // Responses are registered by path alone, so the query is cut off here. The request below
    // keeps it, since the query is what marks the address as a playlist.
    server_.setResponse(path.left(path.indexOf(u'?') >= 0 ? path.indexOf(u'?') : path.size()), response);
    // Small limits make the refusals quick: 1 MB in place of the default 64 MB, and one second for
    // the whole download.
    PlaylistLoaderLimits limits;
    limits.maximumBytes = 1024 * 1024;
    limits.deadline = 1s;
    ModelFixture f(nullptr, limits);
    QCoro::waitFor(f.model->openRemote(server_.url(path).toString(), std::nullopt));
    if (message.isEmpty()) {
        QVERIFY2(f.model->errorMessage().isNull(), qPrintable(f.model->errorMessage()));
        QCOMPARE(f.model->playlist().size(), 1);
    } else {
        QCOMPARE(f.model->errorMessage(), QStringLiteral("Could not open playlist: ") + message);
        QVERIFY(f.model->playlist().isEmpty());
    }
    QVERIFY(!f.model->isLoading());
    QCOMPARE(f.model->playlistBytesReceived(), 0);
}

void TestPlaylistLoading::progressCountsTheBytesSoFar()
{
    LocalHttpServer::Response slow{200, "#EXTM3U\n#EXTINF:-1,A\nhttp://127.0.0.1:1/a.ts\n"};
    slow.trickle = 10ms;
    server_.setResponse("/progress.m3u", slow);
    ModelFixture f;
    QList<qint64> seen;
    connect(f.model.get(), &PlayerModel::playlistBytesReceivedChanged, f.model.get(),
            [&] { seen << f.model->playlistBytesReceived(); });
    QCoro::waitFor(f.model->openRemote(server_.url("/progress.m3u").toString(), std::nullopt));
    QCOMPARE(f.model->playlist().size(), 1);
    // Counted up as the bytes came, and back to none once the list is in.
    QVERIFY2(seen.size() > 3, qPrintable(QString::number(seen.size())));
    // The size check above also guards last(), which must not be called on an empty list. After
    // the closing 0 is removed, the counts must rise to exactly the size of the body.
    QCOMPARE(seen.last(), 0);
    seen.removeLast();
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QCOMPARE(seen.last(), slow.body.size());
}

// main() needs just the class declaration above it, so the slot defined below still belongs to the
// run. No display is needed.
QTEST_GUILESS_MAIN(TestPlaylistLoading)
void TestPlaylistLoading::secureAddressRedirectingToAPlainOneIsFollowed()
{
    // An https server on 127.0.0.1 with a certificate of its own, trusted for this test only, that
    // sends every request on to the plain server.
    QTemporaryDir dir;
    const QString keyPath = dir.filePath(u"key.pem"_s);
    const QString certificatePath = dir.filePath(u"certificate.pem"_s);
    QProcess openssl;
    openssl.start(u"openssl"_s,
                  {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"1"_s,
                   u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s,
                   u"-keyout"_s, keyPath, u"-out"_s, certificatePath});
    QVERIFY(openssl.waitForFinished(60'000) && openssl.exitCode() == 0);
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificatePath);
    QFile keyFile(keyPath);
    QVERIFY(certificates.size() == 1 && keyFile.open(QIODevice::ReadOnly));
    const QSslKey key(&keyFile, QSsl::Rsa);
    QVERIFY(!key.isNull());

    // The default configuration belongs to the whole process. It is changed before the model makes
    // its request and put back by the guard, even when a failing QVERIFY returns early; otherwise
    // later downloads would go on accepting this certificate.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(trusting);
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });

    QSslServer secure;
    QSslConfiguration serving = QSslConfiguration::defaultConfiguration();
    serving.setLocalCertificate(certificates.first());
    serving.setPrivateKey(key);
    secure.setSslConfiguration(serving);
    QVERIFY(secure.listen(QHostAddress::LocalHost));
    // A plain server of its own, untouched by the endless and held answers of the other cases.
    LocalHttpServer plain;
    const QByteArray target = plain.url(u"/plain.m3u"_s).toEncoded();
    connect(&secure, &QSslServer::pendingConnectionAvailable, this, [&] {
        while (QTcpSocket *socket = secure.nextPendingConnection()) {
            // A request can arrive in several pieces. The buffer is shared with the slot so that
            // it lives as long as the connection, and the answer waits for the blank line that
            // ends the header.
            auto request = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, request, target] {
                *request += socket->readAll();
                if (!request->contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 301 Moved Permanently\r\nLocation: " + target +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                // Closes only after the pending bytes have been written, so the redirect is not
                // cut short.
                socket->disconnectFromHost();
            });
        }
    });
    plain.setResponse(u"/plain.m3u"_s, {200, "#EXTM3U\n#EXTINF:-1,A\nhttp://127.0.0.1:1/a.ts\n"});

    ModelFixture f;
    // Qt's default redirect policy refuses the step from https to http, so this passes only if the
    // loader allows it itself.
    QCoro::waitFor(
        f.model->openRemote(u"https://127.0.0.1:%1/list.m3u"_s.arg(secure.serverPort()), std::nullopt));
    QVERIFY2(f.model->errorMessage().isNull(), qPrintable(f.model->errorMessage()));
    QCOMPARE(f.model->playlist().size(), 1);
    QCOMPARE(plain.requestCount(u"/plain.m3u"_s), 1);
}

#include "tst_playlistloading.moc"
