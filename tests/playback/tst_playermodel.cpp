/*
 * Exercises PlayerModel against a fake engine: a test sets values on f.engine, calls tick() or
 * f.advance(), then reads the model's getters and counts its signals. Position, duration and
 * picture shape reach the model on a tick, while play(), stop() and an item's failure change it at
 * once. Stall and toast delays are held by the fixture's scheduler, so advance() can stop one
 * millisecond before a limit without real waiting. Each run of a test function builds its own
 * ModelFixture, so nothing carries over from one to the next.
 */
#include "modelfixture.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace std::chrono_literals;
using Status = PlayerEngine::PlaybackState;

namespace {

const QUrl liveAddress(QStringLiteral("http://127.0.0.1:1/live/index.m3u8"));
const QUrl fileAddress = QUrl::fromLocalFile(QStringLiteral("/media/clip.mp4"));
const QString nothingToReplay =
    QStringLiteral("No media or URL is available. Open a file or enter a stream URL.");

} // namespace

// The model's following of the player, its delayed buffering indicator and toast, its titles and
// its transport commands, on a player and a clock the test drives.
class TestPlayerModel : public QObject {
    Q_OBJECT

private slots:
    void creationState();
    // Qt Test pairs a slot named X_data with the slot X and runs X once for every row added there.
    // The names must match exactly, and both must stay private slots to be found.
    void tickFollowsThePlayer_data();
    void tickFollowsThePlayer();
    void tickChangesNothingWhileWebContentIsShown();
    void aspectRatioIgnoresSmallChangesAndMissingPictures();
    void bufferingIndicatorShowsAfterAnUninterruptedStall();
    void shortStallNeverShowsTheIndicator();
    void bufferingIndicatorIsForLiveSourcesOnly();
    void bufferingIndicatorHidesWhenTheItemChangesOrStops();
    void secondToastReplacesTheFirst();
    void failedItemStopsWaitingAndNamesItself();
    void playTitles_data();
    void playTitles();
    void stopResetsAndTogglePlaybackReplays();
    void togglePlaybackFollowsTheRate();
    void webContentFieldsAnnounceOnlyTheirOwnChanges();
    void skipClampsToTheItem_data();
    void skipClampsToTheItem();
    void volumeAndMuteOnTheNativePlayer();
    void updateStreamTitleOnlyWhileLive();
    void openFileUsesTheChooser();
    void teardownLeavesNothingRunning();
};

void TestPlayerModel::creationState()
{
    ModelFixture f;
    PlayerModel &m = *f.model;
    QCOMPARE(m.title(), QStringLiteral("No Media Selected"));
    QVERIFY(m.errorMessage().isNull());
    QVERIFY(m.toastMessage().isNull());
    QCOMPARE(m.volume(), 1.0);
    QVERIFY(!m.isPlaying() && !m.isMuted() && !m.isLoading() && !m.isLiveStream() && !m.isBuffering());
    QVERIFY(m.playlist().isEmpty());
    QVERIFY(!m.youtubeContent());
    QCOMPARE(m.player(), f.engine);
    QCOMPARE(PlayerModel::supportedExtensions(),
             QStringList({"mp4", "mov", "mkv", "avi", "webm", "m4v", "mpeg", "mpg", "ts", "m2ts", "3gp",
                          "3g2", "mp3", "m4a", "aac", "wav", "aiff", "caf"}));
}

void TestPlayerModel::tickFollowsThePlayer_data()
{
    QTest::addColumn<bool>("withItem");
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("itemDuration");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("expectedTime");
    QTest::addColumn<double>("expectedDuration");
    QTest::addColumn<bool>("expectedPlaying");

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("finite values") << true << 12.5 << 60.0 << 1.0 << 12.5 << 60.0 << true;
    // A stream without an end reports an infinite duration. The model turns it into 0, so a
    // duration of 0 means that no length is known.
    QTest::newRow("unbounded stream") << true << 3.0 << inf << 1.0 << 3.0 << 0.0 << true;
    QTest::newRow("duration unknown") << true << 3.0 << nan << 0.0 << 3.0 << 0.0 << false;
    QTest::newRow("position not finite") << true << nan << 60.0 << 1.0 << 0.0 << 60.0 << true;
    // The engine still claims 60 seconds, but the model stays at 0: a duration counts only while
    // an item is loaded.
    QTest::newRow("no item") << false << 0.0 << 60.0 << 0.0 << 0.0 << 0.0 << false;
}

void TestPlayerModel::tickFollowsThePlayer()
{
    QFETCH(bool, withItem);
    QFETCH(double, time);
    QFETCH(double, itemDuration);
    QFETCH(double, rate);

    ModelFixture f;
    if (withItem) {
        f.model->play(fileAddress, std::nullopt, false);
    }
    f.engine->setCurrentTime(time);
    f.engine->setItemDuration(itemDuration);
    f.engine->setRate(rate);
    f.engine->tick();
    QTEST(f.model->currentTime(), "expectedTime");
    QTEST(f.model->duration(), "expectedDuration");
    QTEST(f.model->isPlaying(), "expectedPlaying");
}

void TestPlayerModel::tickChangesNothingWhileWebContentIsShown()
{
    ModelFixture f;
    // openRemote() is a coroutine, and waitFor() runs the event loop until it is done. This
    // address selects the web player, after which the model counts as playing.
    QCoro::waitFor(
        f.model->openRemote(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"), std::nullopt));
    QVERIFY(f.model->youtubeContent());
    QSignalSpy time(f.model.get(), &PlayerModel::currentTimeChanged);
    QSignalSpy playing(f.model.get(), &PlayerModel::isPlayingChanged);
    f.engine->setCurrentTime(30);
    f.engine->setItemDuration(100);
    // With native media a rate of 0 would end isPlaying() and the position would move to 30.
    // Neither may happen here, since the engine knows nothing of what the web page plays.
    f.engine->setRate(0);
    f.engine->tick();
    QCOMPARE(time.count(), 0);
    QCOMPARE(playing.count(), 0);
    QVERIFY(f.model->isPlaying());
}

void TestPlayerModel::aspectRatioIgnoresSmallChangesAndMissingPictures()
{
    ModelFixture f;
    f.model->play(fileAddress, std::nullopt, false);
    QSignalSpy ratio(f.model.get(), &PlayerModel::videoAspectRatioChanged);
    f.engine->setPresentationSize(QSize(1920, 1080));
    f.engine->tick();
    QCOMPARE(f.model->videoAspectRatio(), 1920.0 / 1080.0);
    QCOMPARE(ratio.count(), 1);

    // 1921/1080 differs by less than 0.001: not a new shape.
    f.engine->setPresentationSize(QSize(1921, 1080));
    // 1920/1080 is about 1.7778 and 1921/1080 about 1.7787. The first value is kept, and no second
    // signal is sent.
    f.engine->tick();
    QCOMPARE(f.model->videoAspectRatio(), 1920.0 / 1080.0);
    // A picture without a size keeps the last ratio.
    f.engine->setPresentationSize(QSize());
    // QSize() is -1 by -1, so dividing without a check for a valid size would give a ratio of 1.0.
    f.engine->tick();
    QCOMPARE(f.model->videoAspectRatio(), 1920.0 / 1080.0);
    QCOMPARE(ratio.count(), 1);

    f.engine->setPresentationSize(QSize(1080, 1920));
    f.engine->tick();
    QCOMPARE(f.model->videoAspectRatio(), 1080.0 / 1920.0);
    QCOMPARE(ratio.count(), 2);
}

void TestPlayerModel::bufferingIndicatorShowsAfterAnUninterruptedStall()
{
    ModelFixture f;
    f.model->play(liveAddress, QStringLiteral("Live"), true);
    f.advance(1s);
    QVERIFY(!f.model->isBuffering());

    QSignalSpy buffering(f.model.get(), &PlayerModel::isBufferingChanged);
    f.engine->setPlaybackState(Status::stalled);
    // Further reports during the stall do not restart the wait.
    f.advance(200ms);
    // This second sign of the same stall comes 200 ms in. The limit is 450 ms from the first: 200
    // + 249 is still too early, and one more millisecond shows the indicator. Had the wait started
    // over here, it would be due only at 650 ms.
    f.engine->setPlaybackBufferEmpty(true);
    f.advance(249ms);
    QVERIFY(!f.model->isBuffering());
    f.advance(1ms);
    QVERIFY(f.model->isBuffering());
    QCOMPARE(buffering.count(), 1);

    // Resuming hides it at once.
    f.engine->setPlaybackState(Status::playing);
    f.settle();
    QVERIFY(!f.model->isBuffering());
    QCOMPARE(buffering.count(), 2);
}

void TestPlayerModel::shortStallNeverShowsTheIndicator()
{
    ModelFixture f;
    f.model->play(liveAddress, std::nullopt, true);
    QSignalSpy buffering(f.model.get(), &PlayerModel::isBufferingChanged);
    for (int stall = 0; stall < 3; ++stall) {
        f.engine->setPlaybackState(Status::stalled);
        // 440 ms is just under the 450 ms limit. A wait that was merely paused by playing, and not
        // dropped, would run out 10 ms into the second stall.
        f.advance(440ms);
        f.engine->setPlaybackState(Status::playing);
        f.advance(100ms);
    }
    f.advance(2s);
    QCOMPARE(buffering.count(), 0);
    QCOMPARE(f.scheduler.pendingCount(), 0);
}

void TestPlayerModel::bufferingIndicatorIsForLiveSourcesOnly()
{
    ModelFixture f;
    f.model->play(fileAddress, std::nullopt, false);
    f.engine->setPlaybackState(Status::stalled);
    f.advance(5s);
    QVERIFY(!f.model->isBuffering());
}

void TestPlayerModel::bufferingIndicatorHidesWhenTheItemChangesOrStops()
{
    ModelFixture f;
    f.model->play(liveAddress, std::nullopt, true);
    f.engine->setPlaybackState(Status::stalled);
    f.advance(500ms);
    QVERIFY(f.model->isBuffering());
    // A new item must not inherit the old one's stall, even at the same address. No advance()
    // follows before the check, so play() itself has to hide the indicator.
    f.model->play(liveAddress, QStringLiteral("Other channel"), true);
    QVERIFY(!f.model->isBuffering());

    f.engine->setPlaybackState(Status::stalled);
    // Stopped 300 ms into the wait. If stop() left it running, the indicator would show on an
    // empty player 150 ms later.
    f.advance(300ms);
    f.model->stop();
    f.advance(1s);
    QVERIFY(!f.model->isBuffering());
    QCOMPARE(f.scheduler.pendingCount(), 0);
}

void TestPlayerModel::failedItemStopsWaitingAndNamesItself()
{
    ModelFixture f;
    f.model->play(liveAddress, QStringLiteral("News"), true);
    // Now the shown title and the name given to play() differ, which lets the checks below tell
    // which one is used where.
    f.model->updateStreamTitle(QStringLiteral("Typed later"));
    f.engine->setPlaybackState(Status::stalled);
    f.advance(500ms);
    QVERIFY(f.model->isBuffering());

    f.engine->fail(QStringLiteral("loading failed"));
    // The toast takes the name given to play(), not the one typed later. fail() has its effect
    // before it returns, so nothing has to be settled first.
    QCOMPARE(f.model->toastMessage(), QStringLiteral("Could not play News: loading failed."));
    QVERIFY(!f.model->isPlaying());
    QVERIFY(!f.model->isBuffering());
    QVERIFY(!f.engine->hasCurrentItem());
    QCOMPARE(f.model->title(), QStringLiteral("Typed later"));
    // The source stays remembered for a retry; the toast goes like any other.
    f.model->togglePlayback();
    // With no item in the engine, togglePlayback() loads the remembered source again, hence the
    // same address twice. The remembered name replaces the typed title.
    QCOMPARE(f.engine->loadedItems, QList<QUrl>({liveAddress, liveAddress}));
    QCOMPARE(f.model->title(), QStringLiteral("News"));
    f.advance(3s);
    QVERIFY(f.model->toastMessage().isNull());
}

void TestPlayerModel::secondToastReplacesTheFirst()
{
    ModelFixture f;
    QSignalSpy toast(f.model.get(), &PlayerModel::toastMessageChanged);
    f.model->togglePlayback();
    QCOMPARE(f.model->toastMessage(), nothingToReplay);
    f.advance(2000ms);
    f.model->togglePlayback();
    // The first toast would have ended at 2.8 s; the second runs a full 2.8 s of its own.
    f.advance(2799ms);
    // This is 4.799 s after the start. The first toast's timer must have been cancelled, or it
    // would have removed the second toast at 2.8 s.
    QCOMPARE(f.model->toastMessage(), nothingToReplay);
    f.advance(1ms);
    QVERIFY(f.model->toastMessage().isNull());
    // The text appears and goes, which makes two changes. Showing the same text again is no
    // change, so the second toast is not announced.
    QCOMPARE(toast.count(), 2);
    QCOMPARE(f.scheduler.pendingCount(), 0);
}

void TestPlayerModel::playTitles_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<std::optional<QString>>("displayName");
    QTest::addColumn<QString>("expected");

    const std::optional<QString> none;
    QTest::newRow("display name as given")
        << liveAddress << std::optional<QString>(" Channel 1 ") << " Channel 1 ";
    // An empty name is still a name. It takes nullopt to make play() derive a title from the
    // address.
    QTest::newRow("empty display name kept") << liveAddress << std::optional<QString>("") << "";
    QTest::newRow("decoded file name")
        << QUrl::fromLocalFile("/media/My Holiday – 2024.mkv") << none << "My Holiday – 2024.mkv";
    QTest::newRow("decoded stream component")
        << QUrl("http://127.0.0.1:1/a/caf%C3%A9%20tv.ts") << none << "café tv.ts";
    // The bytes FF and FE cannot occur in UTF-8. Decoding them would put replacement characters in
    // the title, so the whole address is shown instead.
    QTest::newRow("undecodable escapes give the address")
        << QUrl("http://127.0.0.1:1/a/%FF%FE.ts") << none << "http://127.0.0.1:1/a/%FF%FE.ts";
}

void TestPlayerModel::playTitles()
{
    QFETCH(QUrl, url);
    QFETCH(std::optional<QString>, displayName);
    ModelFixture f;
    f.model->play(url, displayName, false);
    QTEST(f.model->title(), "expected");
    QCOMPARE(f.engine->currentItemAddress(), url);
    QVERIFY(f.model->isPlaying());
}

void TestPlayerModel::stopResetsAndTogglePlaybackReplays()
{
    ModelFixture f;
    f.model->play(fileAddress, QStringLiteral("Clip"), false);
    f.engine->setCurrentTime(8);
    f.engine->setItemDuration(20);
    f.engine->setPresentationSize(QSize(640, 360));
    f.engine->tick();
    f.model->stop();
    // No tick comes between, so stop() has to reset these values itself. Otherwise the old
    // position and shape would stay visible with no item behind them.
    QCOMPARE(f.model->currentTime(), 0.0);
    QCOMPARE(f.model->duration(), 0.0);
    QCOMPARE(f.model->videoAspectRatio(), 0.0);
    QVERIFY(!f.model->isPlaying());
    QCOMPARE(f.model->title(), QStringLiteral("No Media Selected"));
    QVERIFY(!f.engine->hasCurrentItem());

    f.model->togglePlayback();
    QCOMPARE(f.engine->currentItemAddress(), fileAddress);
    QCOMPARE(f.model->title(), QStringLiteral("Clip"));
    QVERIFY(f.model->isPlaying());
    QVERIFY(f.model->toastMessage().isNull());

    // A remembered web stream replays with its live flag; web content replays in the web player.
    QCoro::waitFor(f.model->openRemote(liveAddress.toString(), QStringLiteral("News")));
    f.model->stop();
    f.model->togglePlayback();
    QCOMPARE(f.engine->currentItemAddress(), liveAddress);
    QVERIFY(f.model->isLiveStream());
    QCOMPARE(f.model->title(), QStringLiteral("News"));

    QCoro::waitFor(
        f.model->openRemote(QStringLiteral("https://youtu.be/dQw4w9WgXcQ"), QStringLiteral(" Song ")));
    f.model->stop();
    QVERIFY(!f.model->youtubeContent());
    f.model->togglePlayback();
    QCOMPARE(f.model->youtubeVideoID(), QStringLiteral("dQw4w9WgXcQ"));
    QCOMPARE(f.model->title(), QStringLiteral("Song"));
    QVERIFY(f.model->isPlaying());
    QVERIFY(!f.engine->hasCurrentItem());
}

void TestPlayerModel::webContentFieldsAnnounceOnlyTheirOwnChanges()
{
    ModelFixture f;
    QSignalSpy has(f.model.get(), &PlayerModel::hasYouTubeContentChanged);
    QSignalSpy video(f.model.get(), &PlayerModel::youtubeVideoIDChanged);
    QSignalSpy list(f.model.get(), &PlayerModel::youtubePlaylistIDChanged);
    QCoro::waitFor(f.model->openRemote(QStringLiteral("https://youtu.be/dQw4w9WgXcQ"), std::nullopt));
    // The extra parentheses keep the commas inside the braces from being read as macro arguments.
    // No playlist was named, so its ID stays as it was and is not announced.
    QCOMPARE((QList<int>{int(has.count()), int(video.count()), int(list.count())}), (QList<int>{1, 1, 0}));
    QCoro::waitFor(f.model->openRemote(
        QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ&list=PL590L5WQmH8fJ54F369BLDSqIwcs-TCfs"),
        std::nullopt));
    // The same video with a list added. Announcing the fields together would raise the first two
    // counts to 2.
    QCOMPARE((QList<int>{int(has.count()), int(video.count()), int(list.count())}), (QList<int>{1, 1, 1}));
    f.model->stop();
    QCOMPARE((QList<int>{int(has.count()), int(video.count()), int(list.count())}), (QList<int>{2, 2, 2}));
}

void TestPlayerModel::togglePlaybackFollowsTheRate()
{
    ModelFixture f;
    f.model->play(fileAddress, std::nullopt, false);
    f.model->togglePlayback();
    QVERIFY(!f.model->isPlaying());
    QCOMPARE(f.engine->rate(), 0.0);
    // A player that does not start (rate stays 0) is not shown as playing.
    f.engine->playRate = 0;
    // playRate is the rate the fake engine takes on when asked to play. With 0 the request has no
    // effect, and the model must not assume that it succeeded.
    f.model->togglePlayback();
    QVERIFY(!f.model->isPlaying());
    f.engine->playRate = 1;
    f.model->togglePlayback();
    QVERIFY(f.model->isPlaying());
}

void TestPlayerModel::skipClampsToTheItem_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("itemDuration");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("target");

    // The target is time plus seconds, held between 0 and the duration: 3 - 5 = -2 becomes 0, and
    // in the next row 50 + 20 = 70 becomes 60.
    QTest::newRow("back past the start") << 3.0 << 60.0 << -5.0 << 0.0;
    QTest::newRow("forward past the end") << 50.0 << 60.0 << 20.0 << 60.0;
    QTest::newRow("within the item") << 30.0 << 60.0 << 5.0 << 35.0;
    // With no finite duration the end of the range is taken as 0, so 30 + 5 seeks to 0. The
    // infinite duration of the next row gives the same.
    QTest::newRow("no duration yet") << 30.0 << std::numeric_limits<double>::quiet_NaN() << 5.0 << 0.0;
    QTest::newRow("live stream") << 30.0 << std::numeric_limits<double>::infinity() << -5.0 << 0.0;
    // 1.0001 s is 600.06 units of 1/600 s. Whole units are stored, which leaves 600, exactly 1 s.
    QTest::newRow("on the 1/600 s grid") << 1.0 << 60.0 << 0.0001 << 1.0;
}

void TestPlayerModel::skipClampsToTheItem()
{
    QFETCH(double, time);
    QFETCH(double, itemDuration);
    QFETCH(double, seconds);
    QFETCH(double, target);
    ModelFixture f;
    f.model->play(fileAddress, std::nullopt, false);
    f.engine->setCurrentTime(time);
    f.engine->setItemDuration(itemDuration);
    f.engine->tick();
    f.model->skip(seconds);
    QCOMPARE(f.engine->seeks.size(), 1);
    QCOMPARE(f.engine->seeks.first(), MediaTime::fromSeconds(target));
    QCOMPARE(f.engine->seeks.first().timescale, 600);
    // The position follows from the next tick, not from the skip.
    QCOMPARE(f.model->currentTime(), std::isfinite(time) ? time : 0.0);
}

void TestPlayerModel::volumeAndMuteOnTheNativePlayer()
{
    ModelFixture f;
    f.model->setVolume(0.35);
    QCOMPARE(f.model->volume(), 0.35);
    QVERIFY(!f.model->isMuted());
    QCOMPARE(f.engine->volume(), 0.35f);
    f.model->setVolume(0);
    // A volume of 0 mutes model and engine alike. toggleMute() can lift that without a new volume
    // being set, so the mute flag is state of its own.
    QVERIFY(f.model->isMuted());
    QVERIFY(f.engine->isMuted());
    f.model->toggleMute();
    QVERIFY(!f.model->isMuted());
    QVERIFY(!f.engine->isMuted());
    f.model->toggleMute();
    QVERIFY(f.engine->isMuted());
    // Any volume above 0 unmutes.
    f.model->setVolume(0.8);
    QVERIFY(!f.model->isMuted());
    QVERIFY(!f.engine->isMuted());
}

void TestPlayerModel::updateStreamTitleOnlyWhileLive()
{
    ModelFixture f;
    f.model->play(fileAddress, QStringLiteral("Clip"), false);
    f.model->updateStreamTitle(QStringLiteral("Other"));
    QCOMPARE(f.model->title(), QStringLiteral("Clip"));

    f.model->play(liveAddress, QStringLiteral("Live"), true);
    f.model->updateStreamTitle(QStringLiteral("  Evening news \n"));
    QCOMPARE(f.model->title(), QStringLiteral("Evening news"));
    f.model->updateStreamTitle(QStringLiteral(" \t"));
    // White space trims to nothing, and a fixed title takes its place so that the stream is not
    // left without one.
    QCOMPARE(f.model->title(), QStringLiteral("TavrinMediaPlayer"));
    // The remembered source keeps the title it was opened with.
    f.model->stop();
    f.model->togglePlayback();
    QCOMPARE(f.model->title(), QStringLiteral("Live"));
}

void TestPlayerModel::openFileUsesTheChooser()
{
    ModelFixture f;
    f.model->openFile();
    // No answer has been set yet, so no file is chosen, as when the user cancels. The request is
    // recorded all the same, and the model must stay as it was.
    QCOMPARE(f.chooser.requests.size(), 1);
    QCOMPARE(f.chooser.requests.first().title, QStringLiteral("Choose Media to Play"));
    QCOMPARE(f.chooser.requests.first().extensions, PlayerModel::supportedExtensions());
    QVERIFY(!f.engine->hasCurrentItem());
    QCOMPARE(f.model->title(), QStringLiteral("No Media Selected"));

    f.chooser.answer = QUrl::fromLocalFile(QStringLiteral("/media/Summer Trip.mov"));
    f.model->openFile();
    QCOMPARE(f.engine->currentItemAddress(), *f.chooser.answer);
    QCOMPARE(f.model->title(), QStringLiteral("Summer Trip.mov"));
    QVERIFY(!f.model->isLiveStream());
}

void TestPlayerModel::teardownLeavesNothingRunning()
{
    ModelFixture f;
    f.model->togglePlayback();
    f.model->play(liveAddress, std::nullopt, true);
    f.engine->setPlaybackState(Status::stalled);
    f.settle();
    // One callback ends the toast, the other waits to show the buffering indicator. Unless both
    // are pending before the model goes, finding 0 afterwards would prove nothing.
    QCOMPARE(f.scheduler.pendingCount(), 2);

    FakePlayerEngine *engine = f.engine;
    QSignalSpy destroyed(engine, &QObject::destroyed);
    // The model owns the engine: destroying it destroys the engine once and withdraws both
    // callbacks.
    f.model.reset();
    QCOMPARE(destroyed.count(), 1);
    QCOMPARE(f.scheduler.pendingCount(), 0);
    // Past the due times of both, 450 ms and 2.8 s. A callback still holding the destroyed model
    // would run here.
    f.advance(5s);
}

// Needs no display, as only a QCoreApplication is made. The .moc include has to stay because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestPlayerModel)
#include "tst_playermodel.moc"
