/*
 * Drives the network panel's model through its setters and checks what reaches a fake player
 * engine, with time moved by hand. Each test that needs a panel builds a ModelFixture first and
 * the panel on that fixture's player model and scheduler, so the panel is destroyed before the
 * parts it was built from. A delayed open comes due in fixture.advance(), and the engine's
 * loadedItems then shows which addresses were opened. Playlists come from a temporary file offered
 * through the fake chooser or from a local HTTP server, and the channel list they fill is read
 * back by row and role.
 */
#include "localhttpserver.h"
#include "modelfixture.h"
#include "networkpanelmodel.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Writes a local playlist of `text` into `dir`; the fake file chooser then answers with it.
void offerPlaylist(ModelFixture &fixture, const QTemporaryDir &dir, QByteArrayView text)
{
    const QString path = dir.filePath(u"list.m3u"_s);
    QFile file(path);
    // A failure ends the whole run, because QVERIFY in a helper would return from the helper alone
    // and let the test go on. Comparing the size catches a short write as well.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), text.size()) != text.size())
        qFatal("cannot write the playlist");
    // The file is flushed and closed when `file` goes out of scope on return, so before the caller
    // imports it. The directory is the caller's and has to outlive the import.
    fixture.chooser.answer = QUrl::fromLocalFile(path);
}

} // namespace

// The panel's handlers on a player model with a fake player and a clock the test advances. Stream
// addresses point at a closed local port: nothing is ever downloaded.
class TestNetworkPanelModel : public QObject {
    Q_OBJECT

private slots:
    void pastedAddressOpensOnceAfterThePause();
    void typingRestartsThePause();
    void noAutomaticOpenWithoutWebScheme_data();
    void noAutomaticOpenWithoutWebScheme();
    void returnCancelsThePendingOpen();
    void emptyingDiscardsOnce();
    void importResetsFiltersAndKeepsTheName();
    void markFollowsTheChosenRow();
    void clearEmptiesEverythingAndFocusesTheAddress();
    void nameFieldFollowsTheTitle();
    void openButtonFollowsLoading();
    void downloadShowsTheBytesSoFar();
    void spoofingNamesShowPlainly();
};

// The pause is 450 ms: nothing is loaded at 449 ms, and one more millisecond opens the address.
// The two seconds after that show that the open does not repeat.
void TestNetworkPanelModel::pastedAddressOpensOnceAfterThePause()
{
    ModelFixture fixture;
    NetworkPanelModel panel(*fixture.model, fixture.scheduler);
    // The newline that a paste can bring along must be gone from address() at once, not just from
    // the URL that is opened later.
    panel.setAddress(u"https://127.0.0.1:9/live/index.m3u8\n"_s);
    QCOMPARE(panel.address(), u"https://127.0.0.1:9/live/index.m3u8"_s);

    fixture.advance(449ms);
    QVERIFY(fixture.engine->loadedItems.isEmpty());
    fixture.advance(1ms);
    QCOMPARE(fixture.engine->loadedItems, QList<QUrl>{QUrl(u"https://127.0.0.1:9/live/index.m3u8"_s)});
    // Nothing told the panel that this is a live stream; it has to follow from the address.
    QVERIFY(fixture.model->isLiveStream());
    fixture.advance(2s);
    QCOMPARE(fixture.engine->loadedItems.size(), 1);
}

void TestNetworkPanelModel::typingRestartsThePause()
{
    ModelFixture fixture;
    NetworkPanelModel panel(*fixture.model, fixture.scheduler);
    const QString address = u"http://127.0.0.1:9/a.mp4"_s;
    for (qsizetype length = 1; length <= address.size(); ++length) {
        panel.setAddress(address.first(length));
        fixture.advance(300ms);
    }
    QVERIFY(fixture.engine->loadedItems.isEmpty());
    // 300 ms have already passed since the last character, so 150 ms more complete the pause.
    fixture.advance(150ms);
    QCOMPARE(fixture.engine->loadedItems, QList<QUrl>{QUrl(address)});
}

// Each of these rows must wait for the user to ask: no scheme at all, a scheme other than http or
// https, a local file and a plain word.
void TestNetworkPanelModel::noAutomaticOpenWithoutWebScheme_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("no scheme") << u"127.0.0.1:9/a.mp4"_s;
    QTest::newRow("other scheme") << u"rtmp://127.0.0.1:9/live"_s;
    QTest::newRow("file") << u"file:///tmp/a.mp4"_s;
    QTest::newRow("text") << u"hello"_s;
}

void TestNetworkPanelModel::noAutomaticOpenWithoutWebScheme()
{
    QFETCH(QString, address);
    ModelFixture fixture;
    NetworkPanelModel panel(*fixture.model, fixture.scheduler);
    panel.setAddress(address);
    // Stricter than the check after a second: a timer that was started and then did nothing would
    // pass that one, but not this.
    QCOMPARE(fixture.scheduler.pendingCount(), 0);
    fixture.advance(1s);
    QVERIFY(fixture.engine->loadedItems.isEmpty());
}

void TestNetworkPanelModel::returnCancelsThePendingOpen()
{
    ModelFixture fixture;
    NetworkPanelModel panel(*fixture.model, fixture.scheduler);
    // The leading blanks must not reach the engine; the URL expected below has none.
    panel.setAddress(u"  http://127.0.0.1:9/b.mp4"_s);
    fixture.advance(200ms);
    // Opens at once, 200 ms into the pause. If the waiting open were left in place, it would come
    // due 250 ms later and load the same address again, and the list compared below would hold two
    // entries.
    panel.openStream();
    fixture.advance(1s);
    QCOMPARE(fixture.engine->loadedItems, QList<QUrl>{QUrl(u"http://127.0.0.1:9/b.mp4"_s)});
}

void TestNetworkPanelModel::emptyingDiscardsOnce()
{
    ModelFixture fixture;
    NetworkPanelModel panel(*fixture.model, fixture.scheduler);
    panel.setAddress(u"http://127.0.0.1:9/c.mp4"_s);
    // Past the pause, so the address has been opened and there is a source to forget.
    fixture.advance(500ms);
    QVERIFY(fixture.model->lastPlayableSource());
    // Created after the first setAddress(), so that it counts the emptying alone. A second signal,
    // for example from the discard clearing the field again, would fail the test.
    QSignalSpy addressChanges(&panel, &NetworkPanelModel::addressChanged);
    panel.setAddress(u""_s);
    QCOMPARE(addressChanges.size(), 1);
    QVERIFY(!fixture.model->lastPlayableSource()); // a web source is forgotten
    QCOMPARE(fixture.scheduler.pendingCount(), 0);
}

void TestNetworkPanelModel::importResetsFiltersAndKeepsTheName()
{
    ModelFixture fixture;
    NetworkPanelModel panel(*fixture.model, fixture.scheduler);
    QTemporaryDir dir;
    offerPlaylist(fixture, dir,
                  "#EXTINF:-1 tvg-country=\"FR\" group-title=\"News\",Info\nhttp://127.0.0.1:9/info.m3u8\n");

    // The name and address must survive the import, while the two filters must not. Neither filter
    // fits the playlist's one channel, which is called Info and belongs to FR, so the row count of
    // 1 below also depends on their reset.
    panel.setMovieName(u"My list"_s);
    panel.setAddress(u"http://127.0.0.1:9/typed"_s);
    panel.channels()->setChannelSearch(u"zzz"_s);
    panel.channels()->setSelectedCountryCode(u"US"_s);
    panel.importLocalPlaylist();

    // The typed address was still waiting to open. Left pending, it would start 450 ms later and
    // take over from the playlist just imported.
    QCOMPARE(fixture.scheduler.pendingCount(), 0);
    QCOMPARE(panel.channels()->channelSearch(), QString());
    QCOMPARE(panel.channels()->selectedCountryCode(), QString());
    QCOMPARE(panel.movieName(), u"My list"_s);
    QCOMPARE(panel.address(), u"http://127.0.0.1:9/typed"_s);
    QVERIFY(panel.hasChannels());
    QCOMPARE(panel.channels()->rowCount(), 1);

    // Choosing a row plays it as live and touches nothing of the panel.
    panel.channels()->activate(0);
    QCOMPARE(fixture.engine->loadedItems.last(), QUrl(u"http://127.0.0.1:9/info.m3u8"_s));
    QVERIFY(fixture.model->isLiveStream());
    QCOMPARE(panel.address(), u"http://127.0.0.1:9/typed"_s);
}

void TestNetworkPanelModel::markFollowsTheChosenRow()
{
    ModelFixture fixture;
    NetworkPanelModel panel(*fixture.model, fixture.scheduler);
    QTemporaryDir dir;
    // The same stream under two names.
    offerPlaylist(
        fixture, dir,
        "#EXTINF:-1,News\nhttp://127.0.0.1:9/news.m3u8\n#EXTINF:-1,Weather\nhttp://127.0.0.1:9/w.m3u8\n"
        "#EXTINF:-1,News HD\nhttp://127.0.0.1:9/news.m3u8\n");
    // Gives row 0 News, row 1 Weather and row 2 News HD. Rows 0 and 2 share an address, so the
    // address alone cannot tell which of them was chosen.
    panel.importLocalPlaylist();
    ChannelListModel &channels = *panel.channels();
    QCOMPARE(channels.rowCount(), 3);
    // Returns the marked rows in ascending order, read from the model's role on every call, so it
    // can be used again after each change.
    const auto marked = [&] {
        ModelFixture::settle(); // the title's change marks the row on the next turn
        QList<int> rows;
        for (int row = 0; row < channels.rowCount(); ++row) {
            if (channels.data(channels.index(row), ChannelListModel::IsPlayingRole).toBool())
                rows.append(row);
        }
        return rows;
    };

    // A row that was chosen is marked alone. Going from row 2 to row 0 moves the mark although the
    // address stays the same.
    channels.activate(2);
    QCOMPARE(marked(), QList<int>{2});
    channels.activate(0);
    QCOMPARE(marked(), QList<int>{0});
    // Opened by its address, the stream is every row of that address.
    fixture.model->play(QUrl(u"http://127.0.0.1:9/w.m3u8"_s), u"Weather"_s, true);
    QCOMPARE(marked(), QList<int>{1});
    fixture.model->play(QUrl(u"http://127.0.0.1:9/news.m3u8"_s), u"News"_s, true);
    QCOMPARE(marked(), (QList<int>{0, 2}));

    // Nothing plays once the channel fails or is stopped: no row keeps the mark (a pause keeps it).
    channels.activate(1);
    // The fake engine is set going first, so that the failure hits a channel under way and not one
    // still waiting to start.
    fixture.engine->play();
    fixture.engine->tick();
    QCOMPARE(marked(), QList<int>{1});
    fixture.engine->fail(u"loading failed"_s);
    QCOMPARE(marked(), QList<int>{});
    // Chosen again because the failure took the mark away; the pause below needs a marked row to
    // keep.
    channels.activate(1);
    fixture.engine->play();
    fixture.engine->tick();
    // Here isPlaying() turns false and the mark stays, so the mark cannot simply follow
    // isPlaying().
    fixture.model->togglePlayback();
    QVERIFY(!fixture.model->isPlaying());
    QCOMPARE(marked(), QList<int>{1});
    fixture.model->stop();
    QCOMPARE(marked(), QList<int>{});
}

void TestNetworkPanelModel::clearEmptiesEverythingAndFocusesTheAddress()
{
    ModelFixture fixture;
    NetworkPanelModel panel(*fixture.model, fixture.scheduler);
    panel.setMovieName(u"Name"_s);
    // Also starts the 450 ms pause, which the clear has to cancel. If it did not, the open would
    // come due within the second advanced at the end.
    panel.setAddress(u"http://127.0.0.1:9/d.mp4"_s);
    panel.channels()->setSelectedCategory(u"News"_s);
    panel.clearNetworkStream();
    QCOMPARE(panel.address(), QString());
    QCOMPARE(panel.movieName(), QString());
    QCOMPARE(panel.channels()->selectedCategory(), QString());
    QVERIFY(panel.isStreamAddressFocused());
    fixture.advance(1s);
    QVERIFY(fixture.engine->loadedItems.isEmpty());
}

void TestNetworkPanelModel::nameFieldFollowsTheTitle()
{
    ModelFixture fixture;
    NetworkPanelModel panel(*fixture.model, fixture.scheduler);
    QCOMPARE(panel.movieNameToggleToolTip(), u"Add an optional movie or playlist name"_s);
    panel.toggleMovieName();
    QCOMPARE(panel.movieNameToggleToolTip(), u"Hide movie or playlist name"_s);
    panel.setAddress(u"http://127.0.0.1:9/live.m3u8"_s);
    // The stream is open by now, so the name typed next has to reach the title of something
    // already loaded.
    fixture.advance(500ms);
    panel.setMovieName(u"Evening News"_s);
    QCOMPARE(fixture.model->title(), u"Evening News"_s);
}

void TestNetworkPanelModel::openButtonFollowsLoading()
{
    ModelFixture fixture;
    NetworkPanelModel panel(*fixture.model, fixture.scheduler);
    QCOMPARE(panel.openButtonText(), u"Play"_s);
    QSignalSpy loading(&panel, &NetworkPanelModel::isLoadingChanged);
    // A playlist address on a closed port: loading starts, then ends with an error.
    panel.setAddress(u"http://127.0.0.1:9/list.m3u"_s);
    // Returns before the request is finished, which is why the button can be read as "Loading" on
    // the next line. The failure arrives through the event loop, so the test waits for it with
    // QTRY_COMPARE instead of advancing the clock.
    panel.openStream();
    QCOMPARE(panel.openButtonText(), u"Loading"_s);
    QTRY_COMPARE(panel.openButtonText(), u"Play"_s);
    QVERIFY(panel.errorMessage().startsWith(u"Could not open playlist: "_s));
    // One change when loading starts and one when it ends; the error must not add a third.
    QCOMPARE(loading.size(), 2);
}

void TestNetworkPanelModel::downloadShowsTheBytesSoFar()
{
    LocalHttpServer server;
    // The body is 45 bytes long. At 5 ms a byte it takes about a fifth of a second, which leaves
    // time for counts in between to be shown.
    LocalHttpServer::Response slow{200, "#EXTM3U\n#EXTINF:-1,A\nhttp://127.0.0.1:1/a.ts\n"};
    slow.trickle = 5ms;
    server.setResponse(u"/slow.m3u"_s, slow);
    ModelFixture fixture;
    NetworkPanelModel panel(*fixture.model, fixture.scheduler);
    QStringList shown;
    // The texts are collected as they change, because the last one is empty again by the time
    // waitFor() returns.
    connect(&panel, &NetworkPanelModel::loadingProgressTextChanged, &panel,
            [&] { shown << panel.loadingProgressText(); });
    QCoro::waitFor(fixture.model->openRemote(server.url(u"/slow.m3u"_s).toString(), std::nullopt));
    QCOMPARE(fixture.model->playlist().size(), 1);
    // The body arrives a byte at a time; reads may join a few bytes, but the count is shown on the way.
    const QRegularExpression progress(u"^Downloading playlist: ([0-9]+) bytes so far$"_s);
    // A count above 0 and below 45 has to turn up at least once. The full size alone would not
    // prove that anything was shown on the way. On failure the message lists every text seen.
    QVERIFY2(std::any_of(shown.cbegin(), shown.cend(),
                         [&](const QString &text) {
                             const QRegularExpressionMatch match = progress.match(text);
                             return match.hasMatch() && match.captured(1).toInt() > 0 &&
                                    match.captured(1).toInt() < qsizetype(slow.body.size());
                         }),
             qPrintable(shown.join(u'|')));
    QVERIFY(panel.loadingProgressText().isEmpty());
}

// Names written to act rather than show (an override that turns "4pm.exe" into "exe.mp4", a
// zero-width space, terminal controls) show, search and title as what they are.
void TestNetworkPanelModel::spoofingNamesShowPlainly()
{
    LocalHttpServer server;
    // The escapes are UTF-8 bytes. The literal is broken before "4pm.exe" on purpose: a hex escape
    // takes in every hex digit that follows, so "\xAE" and "4" in one literal would be read as a
    // single, too large escape.
    server.setResponse(u"/spoof.m3u"_s, {200, "#EXTM3U\n"
                                              "#EXTINF:-1 group-title=\"\xE2\x80\xAEswen\",BBC \xE2\x80\xAE"
                                              "4pm.exe\xE2\x80\xAC One\n"
                                              "http://127.0.0.1:1/bbc.ts\n"
                                              "#EXTINF:-1,Pay\xE2\x80\x8BPal\x1B]0;owned\x07\n"
                                              "http://127.0.0.1:1/pay.ts\n"});
    ModelFixture fixture;
    NetworkPanelModel panel(*fixture.model, fixture.scheduler);
    QCoro::waitFor(fixture.model->openRemote(server.url(u"/spoof.m3u"_s).toString(), std::nullopt));
    ChannelListModel &channels = *panel.channels();
    QCOMPARE(channels.rowCount(), 2);
    const auto role = [&](int row, int which) {
        return channels.data(channels.index(row), which).toString();
    };
    QCOMPARE(role(0, ChannelListModel::NameRole), u"BBC 4pm.exe One"_s);
    // The model adds U+2068 and U+2069 around the cleaned name. They isolate its direction, so
    // that a right-to-left name cannot reorder the word "Play" in front of it.
    QCOMPARE(role(0, ChannelListModel::ToolTipRole), u"Play \u2068BBC 4pm.exe One\u2069"_s);
    // The letters stay in their stored order: without the override the group reads "swen", not
    // "news".
    QCOMPARE(role(0, ChannelListModel::MetadataRole), u"swen"_s);
    // Only the characters that do not show are dropped. The rest of the terminal sequence,
    // "]0;owned", is printable and stays.
    QCOMPARE(role(1, ChannelListModel::NameRole), u"PayPal]0;owned"_s);

    // Matches because the search looks at the cleaned name; in the playlist a zero-width space
    // stands between "Pay" and "Pal".
    channels.setChannelSearch(u"PayPal"_s);
    QCOMPARE(channels.rowCount(), 1);
    channels.setChannelSearch(u"4pm.exe"_s);
    QCOMPARE(channels.rowCount(), 1);
    channels.activate(0);
    QCOMPARE(fixture.model->title(), u"BBC 4pm.exe One"_s);

    // A title from anywhere else (stream metadata, a typed name) is cleaned as well.
    fixture.model->play(QUrl(u"http://127.0.0.1:1/radio"_s), u"Radio\u202E\x1B[2J\x07 One"_s, true);
    QCOMPARE(fixture.model->title(), u"Radio[2J One"_s);
}

// Runs on a QCoreApplication, so the panel and its channel list have to work without a window or a
// platform plugin.
QTEST_GUILESS_MAIN(TestNetworkPanelModel)
#include "tst_networkpanelmodel.moc"
