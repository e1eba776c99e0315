#include "addressredaction.h"
#include "channelzapper.h"
#include "modelfixture.h"
#include "requestheaderoptions.h"
#include "streamreconnector.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Status = PlayerEngine::PlaybackState;

namespace {

// A list of `count` channels "Channel 1"... at http://127.0.0.1:1/N.ts.
QByteArray playlistText(int count)
{
    QByteArray text = "#EXTM3U\n";
    for (int i = 1; i <= count; ++i) {
        text += "#EXTINF:-1,Channel " + QByteArray::number(i) + "\nhttp://127.0.0.1:1/" +
                QByteArray::number(i) + ".ts\n";
    }
    return text;
}

QUrl channelAddress(int number)
{
    return QUrl(QStringLiteral("http://127.0.0.1:1/%1.ts").arg(number));
}

// A model whose channel list holds `count` channels, imported from a file.
struct ZappingFixture : ModelFixture {
    QTemporaryDir folder;

    explicit ZappingFixture(int count)
        : ZappingFixture(playlistText(count))
    {
    }
    explicit ZappingFixture(const QByteArray &text)
    {
        QFile list(folder.filePath(QStringLiteral("list.m3u")));
        list.open(QIODevice::WriteOnly);
        list.write(text);
        list.close();
        chooser.answer = QUrl::fromLocalFile(list.fileName());
        model->importLocalM3U(std::nullopt);
    }

    ChannelZapper &zapper() { return *model->zapper(); }
    QUrl playing() const { return engine->currentItemAddress(); }
};

} // namespace

// Changing channels (next, previous, the channel before, typed numbers) and the reopening of live
// streams that break off, on a player and a clock the test drives.
class TestChannelZapping : public QObject {
    Q_OBJECT

private slots:
    void steppingWraps_data();
    void steppingWraps();
    void nextPreviousAndLastChannel();
    void steppingFollowsTheVisibleRows();
    void typedNumberPlaysAfterThePause();
    void typedNumberFindsTheListedNumber_data();
    void typedNumberFindsTheListedNumber();
    void reconnectsWithGrowingPauses();
    void reconnectionEndsWhenTheStreamPlaysOrTheUserMovesOn();
    void reconnectionGivesUpAfterFiveMinutes();
    void stalledLiveStreamIsReopened();
    void unnamedStreamFailsByItsAddress();
    void addressesHideCredentials_data();
    void addressesHideCredentials();
    void requestHeadersBecomeItemOptions_data();
    void requestHeadersBecomeItemOptions();
};

void TestChannelZapping::steppingWraps_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current"); // -1: nothing of the sequence plays
    QTest::addColumn<int>("next");    // -1: nowhere to go
    QTest::addColumn<int>("previous");
    QTest::newRow("middle") << 5 << 2 << 3 << 1;
    QTest::newRow("last wraps to first") << 5 << 4 << 0 << 3;
    QTest::newRow("first wraps to last") << 5 << 0 << 1 << 4;
    QTest::newRow("one channel") << 1 << 0 << 0 << 0;
    QTest::newRow("none playing") << 5 << -1 << 0 << 4;
    QTest::newRow("place past the end") << 3 << 7 << 0 << 2;
    QTest::newRow("empty") << 0 << -1 << -1 << -1;
}

void TestChannelZapping::steppingWraps()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(int, next);
    QFETCH(int, previous);
    const std::optional<qsizetype> from = current < 0 ? std::nullopt : std::optional<qsizetype>(current);
    const auto expected = [](int place) {
        return place < 0 ? std::nullopt : std::optional<qsizetype>(place);
    };
    QCOMPARE(steppedChannelIndex(count, from, ChannelDirection::next), expected(next));
    QCOMPARE(steppedChannelIndex(count, from, ChannelDirection::previous), expected(previous));
}

void TestChannelZapping::nextPreviousAndLastChannel()
{
    ZappingFixture f(4);
    QVERIFY(f.zapper().canZap());
    // Nothing of the list plays yet: the next channel is the first.
    f.zapper().nextChannel();
    QCOMPARE(f.playing(), channelAddress(1));
    QCOMPARE(f.model->title(), QStringLiteral("Channel 1"));
    QVERIFY(f.model->isLiveStream());
    f.zapper().previousChannel();
    QCOMPARE(f.playing(), channelAddress(4));
    f.zapper().nextChannel();
    f.zapper().nextChannel();
    QCOMPARE(f.playing(), channelAddress(2));
    // Back and forth between the last two.
    f.zapper().lastChannel();
    QCOMPARE(f.playing(), channelAddress(1));
    f.zapper().lastChannel();
    QCOMPARE(f.playing(), channelAddress(2));
    // A channel that failed is still where stepping starts.
    f.engine->fail(QStringLiteral("loading failed"));
    f.zapper().nextChannel();
    QCOMPARE(f.playing(), channelAddress(3));
    // A file opened in between: the last channel comes back.
    f.model->play(QUrl::fromLocalFile(QStringLiteral("/media/clip.mp4")), std::nullopt, false);
    f.zapper().lastChannel();
    QCOMPARE(f.playing(), channelAddress(3));

    // Without a list there is nowhere to go.
    QSignalSpy canZap(&f.zapper(), &ChannelZapper::canZapChanged);
    f.model->clearNetworkStream();
    QCOMPARE(canZap.size(), 1);
    QVERIFY(!f.zapper().canZap());
    const qsizetype loads = f.engine->loadedItems.size();
    f.zapper().nextChannel();
    f.zapper().enterDigit(1);
    QCOMPARE(f.engine->loadedItems.size(), loads);
    QVERIFY(f.zapper().numberEntryText().isEmpty());
}

void TestChannelZapping::steppingFollowsTheVisibleRows()
{
    ZappingFixture f(6);
    // The rows shown: channels 2, 4 and 6.
    const ChannelCatalogue &all = f.model->playlist();
    const ChannelCatalogue shown{all[1], all[3], all[5]};
    PlaylistChannels rows(shown);
    f.zapper().setVisibleChannels(&rows);
    f.zapper().playChannel(all[3]);
    f.zapper().nextChannel();
    QCOMPARE(f.playing(), channelAddress(6));
    f.zapper().nextChannel();
    QCOMPARE(f.playing(), channelAddress(2));
    // A channel playing that the rows do not show: the first row is next.
    f.zapper().playChannel(all[2]);
    f.zapper().nextChannel();
    QCOMPARE(f.playing(), channelAddress(2));
    f.zapper().setVisibleChannels(nullptr);
}

void TestChannelZapping::typedNumberPlaysAfterThePause()
{
    ZappingFixture f(15);
    QSignalSpy text(&f.zapper(), &ChannelZapper::numberEntryTextChanged);
    f.zapper().enterDigit(1);
    QCOMPARE(f.zapper().numberEntryText(), QStringLiteral("Channel 1"));
    f.advance(1000ms);
    f.zapper().enterDigit(2);
    QCOMPARE(f.zapper().numberEntryText(), QStringLiteral("Channel 12"));
    // Each digit starts the pause again.
    f.advance(1400ms);
    QVERIFY(f.engine->loadedItems.isEmpty());
    f.advance(200ms);
    QCOMPARE(f.playing(), channelAddress(12));
    QVERIFY(f.zapper().numberEntryText().isEmpty());
    QCOMPARE(text.size(), 3);

    // Escape ends the typing; nothing plays.
    f.zapper().enterDigit(3);
    f.zapper().cancelNumberEntry();
    QVERIFY(f.zapper().numberEntryText().isEmpty());
    f.advance(2s);
    QCOMPARE(f.playing(), channelAddress(12));
    // A number no channel has changes nothing; neither do digits past the fifth.
    for (int digit : {9, 9, 9, 9, 9, 9, 9}) {
        f.zapper().enterDigit(digit);
    }
    QCOMPARE(f.zapper().numberEntryText(), QStringLiteral("Channel 99999"));
    f.advance(2s);
    QCOMPARE(f.playing(), channelAddress(12));
    // Changing channels another way ends the typing too.
    f.zapper().enterDigit(4);
    f.zapper().nextChannel();
    QVERIFY(f.zapper().numberEntryText().isEmpty());
    QCOMPARE(f.playing(), channelAddress(13));
}

void TestChannelZapping::typedNumberFindsTheListedNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("playing"); // the channel's file number; 0: nothing plays
    QTest::newRow("listed number") << "101" << 2;
    QTest::newRow("leading zeros") << "0101" << 2;
    QTest::newRow("listed before the place") << "3" << 1;
    QTest::newRow("place without a listed number") << "2" << 2;
    QTest::newRow("nothing there") << "7" << 0;
}

void TestChannelZapping::typedNumberFindsTheListedNumber()
{
    QFETCH(QString, typed);
    QFETCH(int, playing);
    // Channel 1 carries number 3, channel 2 number 101, channel 3 a number that is not one.
    ZappingFixture f(QByteArray("#EXTM3U\n#EXTINF:-1 tvg-chno=\"3\",One\nhttp://127.0.0.1:1/1.ts\n"
                                "#EXTINF:-1 tvg-chno=\"101\",Two\nhttp://127.0.0.1:1/2.ts\n"
                                "#EXTINF:-1 tvg-chno=\"News\",Three\nhttp://127.0.0.1:1/3.ts\n"));
    for (const QChar digit : typed) {
        f.zapper().enterDigit(digit.digitValue());
    }
    f.advance(ChannelZapper::numberEntryDelay);
    if (playing == 0) {
        QVERIFY(f.engine->loadedItems.isEmpty());
    } else {
        QCOMPARE(f.playing(), channelAddress(playing));
    }
}

void TestChannelZapping::reconnectsWithGrowingPauses()
{
    QCOMPARE(reconnectDelay(0), 1s);
    ZappingFixture f(2);
    const StreamReconnector &reconnector = *f.model->reconnector();
    f.zapper().nextChannel();
    f.engine->setPlaybackState(Status::playing);
    QSignalSpy reconnecting(&reconnector, &StreamReconnector::isReconnectingChanged);
    f.engine->interrupt(QStringLiteral("the stream ended"));
    QVERIFY(reconnector.isReconnecting());
    QVERIFY(f.model->toastMessage().isNull());
    // Attempts 1, 2, 4, 8, 15 and then every 30 s after each failure.
    const QList<std::chrono::milliseconds> pauses{1s, 2s, 4s, 8s, 15s, 30s, 30s};
    qsizetype loads = f.engine->loadedItems.size();
    for (const std::chrono::milliseconds pause : pauses) {
        f.advance(pause - 100ms);
        QCOMPARE(f.engine->loadedItems.size(), loads);
        f.advance(100ms);
        QCOMPARE(f.engine->loadedItems.size(), ++loads);
        QCOMPARE(f.playing(), channelAddress(1));
        f.engine->fail(QStringLiteral("Connection refused"));
        QVERIFY(reconnector.isReconnecting());
        QVERIFY(f.model->toastMessage().isNull());
    }
    QCOMPARE(reconnecting.size(), 1);
}

void TestChannelZapping::reconnectionEndsWhenTheStreamPlaysOrTheUserMovesOn()
{
    ZappingFixture f(2);
    const StreamReconnector &reconnector = *f.model->reconnector();
    f.zapper().nextChannel();
    f.engine->setPlaybackState(Status::playing);
    f.engine->interrupt(QStringLiteral("the stream ended"));
    // Still playing for the user while the stream comes back, whatever the idle engine says.
    f.engine->setRate(0);
    f.engine->tick();
    QVERIFY(f.model->isPlaying());
    f.advance(1s);
    f.engine->setPlaybackState(Status::stalled);
    QVERIFY(reconnector.isReconnecting());
    f.engine->setPlaybackState(Status::playing);
    QVERIFY(!reconnector.isReconnecting());
    // A later break starts over from the shortest pause.
    const qsizetype loads = f.engine->loadedItems.size();
    f.engine->interrupt(QStringLiteral("the stream ended"));
    f.advance(1s);
    QCOMPARE(f.engine->loadedItems.size(), loads + 1);

    // Stop, another channel, or the end of the model cancel what is pending.
    f.engine->interrupt(QStringLiteral("the stream ended"));
    f.model->stop();
    QVERIFY(!reconnector.isReconnecting());
    f.advance(10min);
    QCOMPARE(f.engine->loadedItems.size(), loads + 1);
    QVERIFY(f.model->toastMessage().isNull());

    f.zapper().nextChannel();
    f.engine->interrupt(QStringLiteral("the stream ended"));
    f.zapper().nextChannel();
    QVERIFY(!reconnector.isReconnecting());
    f.advance(10min);
    QCOMPARE(f.engine->loadedItems.size(), loads + 3);
    QCOMPARE(f.playing(), channelAddress(1));
    // Pause while it waits ends the waiting; play opens the channel again.
    f.engine->interrupt(QStringLiteral("the stream ended"));
    f.model->togglePlayback();
    QVERIFY(!reconnector.isReconnecting());
    QVERIFY(!f.model->isPlaying());
    f.advance(10min);
    QCOMPARE(f.engine->loadedItems.size(), loads + 3);
    f.model->togglePlayback();
    QCOMPARE(f.engine->loadedItems.size(), loads + 4);
    QCOMPARE(f.playing(), channelAddress(1));

    // A file never reconnects: its engine reports its end as the end.
    f.model->play(QUrl::fromLocalFile(QStringLiteral("/media/clip.mp4")), std::nullopt, false);
    f.engine->interrupt(QStringLiteral("the stream ended"));
    QVERIFY(!reconnector.isReconnecting());
}

void TestChannelZapping::reconnectionGivesUpAfterFiveMinutes()
{
    ZappingFixture f(1);
    f.zapper().nextChannel();
    f.engine->setPlaybackState(Status::playing);
    f.engine->interrupt(QStringLiteral("the stream ended"));
    QObject::connect(f.engine, &PlayerEngine::currentItemIdChanged, f.engine, [&f] {
        if (f.engine->hasCurrentItem()) {
            // Every attempt fails, on a later turn, as a refused connection does.
            QMetaObject::invokeMethod(
                f.engine, [&f] { f.engine->fail(QStringLiteral("Connection refused")); },
                Qt::QueuedConnection);
        }
    });
    for (int second = 0; second < 299; ++second) {
        f.advance(1s);
    }
    QVERIFY(f.model->reconnector()->isReconnecting());
    QVERIFY(f.model->toastMessage().isNull());
    f.advance(1s);
    QVERIFY(!f.model->reconnector()->isReconnecting());
    QCOMPARE(f.model->toastMessage(), QStringLiteral("Could not play Channel 1: Connection refused."));
    QVERIFY(!f.model->isPlaying());
    QVERIFY(!f.engine->hasCurrentItem());
}

void TestChannelZapping::stalledLiveStreamIsReopened()
{
    ZappingFixture f(1);
    f.zapper().nextChannel();
    f.engine->setItemDuration(std::numeric_limits<double>::infinity());
    f.engine->setPlaybackState(Status::playing);
    // A stall shorter than the limit is buffering only.
    f.engine->setPlaybackState(Status::stalled);
    f.advance(9s);
    f.engine->setPlaybackState(Status::playing);
    f.advance(5s);
    QVERIFY(!f.model->reconnector()->isReconnecting());
    const qsizetype loads = f.engine->loadedItems.size();
    // The list stopped growing: after 10 s without a picture the stream is opened again.
    f.engine->setPlaybackState(Status::stalled);
    f.advance(10s);
    QVERIFY(f.model->reconnector()->isReconnecting());
    f.advance(1s);
    QCOMPARE(f.engine->loadedItems.size(), loads + 1);
}

void TestChannelZapping::unnamedStreamFailsByItsAddress()
{
    ModelFixture f;
    f.model->openRemote(QStringLiteral("http://viewer:secret@127.0.0.1:8080/live/news.ts?token=abc"),
                        std::nullopt);
    f.engine->fail(QStringLiteral("loading failed"));
    QCOMPARE(f.model->toastMessage(),
             QStringLiteral("Could not play 127.0.0.1:8080/news.ts: loading failed."));
}

void TestChannelZapping::addressesHideCredentials_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user and password") << "http://viewer:password@host/live.m3u8"
                                       << "http://viewer:***@host/live.m3u8";
    QTest::newRow("user alone") << "http://viewer@host/live.m3u8"
                                << "http://viewer@host/live.m3u8";
    QTest::newRow("secret query values")
        << "https://host/get.php?username=me&password=pw&type=m3u&token=t1&key=K"
        << "https://host/get.php?username=me&password=***&type=m3u&token=***&key=***";
    QTest::newRow("keys in any case") << "http://host/a?PASS=1&Token=2&other=3"
                                      << "http://host/a?PASS=***&Token=***&other=3";
    QTest::newRow("nothing secret") << "http://host/a?id=1&b=%20"
                                    << "http://host/a?id=1&b=%20";
    QTest::newRow("in a log line") << "Opening http://u:p@h/x.ts, then https://h/y?key=z done"
                                   << "Opening http://u:***@h/x.ts, then https://h/y?key=*** done";
    QTest::newRow("plain text") << "no address here"
                                << "no address here";
}

void TestChannelZapping::addressesHideCredentials()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(redactedAddressesInText(text), shown);
    if (!text.contains(u' ')) {
        QCOMPARE(redactedAddress(QUrl(text)), shown);
    }
}

void TestChannelZapping::requestHeadersBecomeItemOptions_data()
{
    QTest::addColumn<ItemRequestHeaders>("headers");
    QTest::addColumn<QByteArray>("options");
    QTest::newRow("none") << ItemRequestHeaders{} << QByteArray();
    QTest::newRow("agent and referrer")
        << ItemRequestHeaders{{"User-Agent", "Box/1.0, like TV"}, {"referer", "http://a/b"}}
        << QByteArray("user-agent=%16%Box/1.0, like TV,referrer=%10%http://a/b");
    QTest::newRow("origin and cookie as fields")
        << ItemRequestHeaders{{"Origin", "http://a"}, {"COOKIE", "s=1, t=2"}}
        << QByteArray("http-header-fields=%34%Origin: http://a,Cookie: s=1\\, t=2");
    // A list must never reach another option, nor start a header line of its own.
    QTest::newRow("other names and line ends dropped") << ItemRequestHeaders{{"Script", "x.lua"},
                                                                             {"User-Agent", "a\r\nX-Evil: 1"},
                                                                             {"Referer", "r\n"},
                                                                             {"o", "p"}}
                                                       << QByteArray();
}

void TestChannelZapping::requestHeadersBecomeItemOptions()
{
    QFETCH(ItemRequestHeaders, headers);
    QFETCH(QByteArray, options);
    QCOMPARE(requestHeaderOptions(headers), options);
}

QTEST_GUILESS_MAIN(TestChannelZapping)
#include "tst_channelzapping.moc"
