// The web player in the built player as a user tries it: a video-service link typed into the address
// field shows the service's player filling the player area, and the control bar's buttons and the
// mute shortcut reach it. The page's script address points at a stand-in served from 127.0.0.1.

#include "playerrun.h"
#include "videoservicestandin.h"

#include <QDir>
#include <QJsonArray>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

constexpr int pageTimeout = 15000;

} // namespace

class TestWebPlayerRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void typedLinkShowsThePage();
    void controlBarAndShortcutReachThePage();
    void keysStillDriveThePageAfterAClickOnIt();

private:
    void click(int x, int y) const;

    VideoServiceStandIn service_;
    RunningPlayer player_;
    QString windowId_;
};

void TestWebPlayerRun::initTestCase()
{
    QVERIFY(service_.isListening());
    QVERIFY(!QStandardPaths::findExecutable(u"xdotool"_s).isEmpty());
    QDir().mkpath(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR));

    // The player takes its environment from ours.
    qputenv("TAVRIN_TEST_PLAYER_PAGE_ORIGIN", service_.origin().toUtf8());
    QVERIFY(player_.start(QStringLiteral(TAVRIN_PLAYER_EXECUTABLE), {}));
    windowId_ = player_.windowId();
    QVERIFY(waitUntil(
        [&] {
            return xdotool({u"getwindowname"_s, windowId_}) == u"No Media Selected"_s;
        },
        10000));
}

void TestWebPlayerRun::cleanupTestCase()
{
    player_.stop();
}

void TestWebPlayerRun::click(int x, int y) const
{
    xdotool({u"mousemove"_s, u"--window"_s, windowId_, QString::number(x), QString::number(y), u"click"_s,
             u"1"_s});
}

void TestWebPlayerRun::typedLinkShowsThePage()
{
    // The sidebar button of the control bar (after back, play, stop, forward and the divider), then
    // the address field once the sidebar has slid in.
    const int barY = windowSize(windowId_).height() - 17;
    click(142 + 11, barY);
    QVERIFY(waitUntil([&] { return windowSize(windowId_).width() >= 780; }, 5000));
    QVERIFY(waitUntilWindowSettles(windowId_));
    click(120, 82);
    xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"https://www.youtube.com/watch?v=abc123"_s});

    // The page creates the service's player for the video and starts it.
    QVERIFY(waitUntil([&] { return service_.count(u"media"_s) == 1; }, pageTimeout));
    QCOMPARE(service_.recordNames(), (QStringList{u"Player"_s, u"playVideo"_s, u"media"_s}));
    QCOMPARE(service_.records()[2][1].toString(), u"playing"_s);
    QCOMPARE(service_.records().first()[2][u"videoId"_s].toString(), u"abc123"_s);

    // The page fills the player area: right of the sidebar, under the menu bar, over the control bar.
    const QSize size = windowSize(windowId_);
    const QRect playerArea(260, 40, size.width() - 270, size.height() - 90);
    QVERIFY(waitUntil([&] { return VideoServiceStandIn::showsPlayer(grabWindow(windowId_), playerArea); },
                      pageTimeout));
    QVERIFY(grabWindow(windowId_).save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR "/webplayer-page.png")));
}

void TestWebPlayerRun::controlBarAndShortcutReachThePage()
{
    // Wide enough for every control of the bar: at the narrowest window with the sidebar open, the
    // skip buttons give way to the seek slider.
    const int height = windowSize(windowId_).height();
    xdotool({u"windowsize"_s, windowId_, u"900"_s, QString::number(height)});
    QVERIFY(waitUntil([&] { return windowSize(windowId_) == QSize(900, height); }, 5000));
    QVERIFY(waitUntilWindowSettles(windowId_));
    const int before = int(service_.records().size());
    const int barY = height - 17;
    // The control bar spans the player column, right of the 245-point sidebar and its divider.
    const int barX = 246;
    // Pause (the player is playing), 10 s back from 4 s, 10 s forward, then Ctrl+M.
    click(barX + 8 + 23 + 7 + 13, barY);
    QVERIFY(waitUntil([&] { return service_.count(u"pauseVideo"_s) == 1; }, pageTimeout));
    click(barX + 8 + 11, barY);
    QVERIFY(waitUntil([&] { return service_.count(u"seekTo"_s) == 1; }, pageTimeout));
    click(barX + 8 + 23 + 7 + 27 + 7 + 23 + 7 + 11, barY);
    QVERIFY(waitUntil([&] { return service_.count(u"seekTo"_s) == 2; }, pageTimeout));
    xdotool({u"key"_s, u"--window"_s, windowId_, u"ctrl+m"_s});
    QVERIFY(waitUntil([&] { return service_.count(u"mute"_s) == 1; }, pageTimeout));

    const QList<QJsonArray> expected = {
        {u"pauseVideo"_s}, {u"seekTo"_s, 0, true}, {u"seekTo"_s, 10, true}, {u"mute"_s}};
    QCOMPARE(service_.recordsAfter(before), expected);
}

void TestWebPlayerRun::keysStillDriveThePageAfterAClickOnIt()
{
    // A click on the page gives it the keyboard focus; the player's keys still go to the transport.
    const int before = int(service_.records().size());
    const QSize size = windowSize(windowId_);
    click(246 + (size.width() - 246) / 2, size.height() / 2);
    QVERIFY(waitUntil([&] { return service_.count(u"mousedown"_s) == 1; }, pageTimeout));
    xdotool({u"key"_s, u"--window"_s, windowId_, u"space"_s});
    QVERIFY(waitUntil([&] { return service_.count(u"playVideo"_s) == 2; }, pageTimeout));
    xdotool({u"key"_s, u"--window"_s, windowId_, u"Left"_s});
    QVERIFY(waitUntil([&] { return service_.count(u"seekTo"_s) == 3; }, pageTimeout));

    const QList<QJsonArray> after = service_.recordsAfter(before);
    QCOMPARE(after.size(), 3);
    QCOMPARE(after[0], QJsonArray{u"mousedown"_s});
    QCOMPARE(after[1], QJsonArray{u"playVideo"_s});
    QCOMPARE(after[2][0].toString(), u"seekTo"_s);
    QVERIFY(after[2][1].toDouble() < 10);
}

QTEST_MAIN(TestWebPlayerRun)
#include "tst_webplayerrun.moc"
