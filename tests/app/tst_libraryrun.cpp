// What the built player remembers, as a user finds it: load a playlist from 127.0.0.1, star a
// channel, set the volume, resize the window; the player is killed a moment later, the server is
// gone, and the next start shows the same list, the star, the volume and the size, and
// "Favourites" keeps the starred channel alone. A player asked to stop (SIGTERM, as at a logout)
// still writes a change made a moment before.

#include "localhttpserver.h"
#include "playerrun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QByteArray playlist = R"(#EXTM3U title="Test Channels"
#EXTINF:-1 tvg-id="one.test" group-title="News",Channel One
/one.m3u8
#EXTINF:-1 tvg-id="two.test" group-title="Sport",Channel Two
/two.m3u8
#EXTINF:-1 group-title="Sport",Channel Three
/three.m3u8
)";

// The control bar's sidebar button, in window coordinates, and the bar's line from the bottom edge.
constexpr int sidebarButtonX = 153;
constexpr int barFromBottom = 17;

// The desktop's highlight blue (about 48, 140, 198), not the coloured edges of grey text.
bool isAccent(const QColor &colour)
{
    return colour.blue() >= 170 && colour.green() >= 100 && colour.red() < 120;
}

// The centre of the first row's play badge: the first accent-coloured shape in the column of the
// sidebar where the badges are (the sidebar's layout above the list may change; the rows' own
// layout is what the test relies on). Relative to it lie the row's star (28 to the left), the
// second row (67 down) and the favourites toggle (above the list's first row, at the right edge).
QPoint firstPlayBadge(const QImage &window)
{
    for (int y = 60; y < window.height() - 60; ++y) {
        for (int x = 180; x < 228; ++x) {
            if (!isAccent(window.pixelColor(x, y)))
                continue;
            QRect shape(x, y, 1, 1);
            int pixels = 0;
            for (int yy = y; yy < y + 24; ++yy) {
                for (int xx = x - 14; xx < x + 24; ++xx) {
                    if (isAccent(window.pixelColor(xx, yy))) {
                        shape |= QRect(xx, yy, 1, 1);
                        ++pixels;
                    }
                }
            }
            // Not a focused field's outline (a line across the sidebar) nor the coloured edges of
            // text: a small solid shape.
            if (shape.width() <= 30 && shape.height() >= 6 && pixels >= 20)
                return shape.center();
            y += 2;
            break;
        }
    }
    return {};
}

// Where the volume slider's (white) handle is along a crop of the slider, in pixels; -1 for none.
double handleX(const QImage &slider)
{
    double sum = 0;
    int count = 0;
    for (int x = 0; x < slider.width() - 30; ++x) {
        if (slider.pixelColor(x, slider.height() / 2).lightness() > 245) {
            sum += x;
            ++count;
        }
    }
    return count > 0 ? sum / count : -1;
}

// Whether a filled (yellow) star is drawn within a few pixels of `at`.
bool hasStarAt(const QImage &window, QPoint at)
{
    for (int y = at.y() - 5; y <= at.y() + 5; ++y) {
        for (int x = at.x() - 5; x <= at.x() + 5; ++x) {
            const QColor colour = window.pixelColor(x, y);
            if (colour.red() > 180 && colour.green() > 120 && colour.blue() < 90)
                return true;
        }
    }
    return false;
}

} // namespace

class TestLibraryRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rememberedAfterAKill();
    void changeKeptWhenAskedToStop();

private:
    void click(const RunningPlayer &player, QPoint at) const
    {
        xdotool({u"mousemove"_s, u"--window"_s, player.windowId(), QString::number(at.x()),
                 QString::number(at.y()), u"click"_s, u"1"_s});
    }
    QImage volumeSlider(const RunningPlayer &player) const
    {
        const QImage window = grabWindow(player.windowId());
        return window.copy(window.width() - 200, window.height() - 30, 120, 26);
    }

    QTemporaryDir state_;
};

void TestLibraryRun::initTestCase()
{
    QVERIFY(state_.isValid());
    QVERIFY(!QStandardPaths::findExecutable(u"xdotool"_s).isEmpty());
    QVERIFY(QDir().mkpath(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR)));
}

void TestLibraryRun::rememberedAfterAKill()
{
    std::optional<LocalHttpServer> server(std::in_place);
    QVERIFY(server->isListening());
    server->setResponse(u"/list.m3u"_s, {200, playlist, "audio/x-mpegurl"});
    QImage sliderBefore;
    {
        RunningPlayer player;
        player.useStateFolder(state_.path());
        QVERIFY(
            player.start(QStringLiteral(TAVRIN_PLAYER_EXECUTABLE), {server->url(u"/list.m3u"_s).toString()}));
        QVERIFY(waitUntil([&] { return player.windowTitle() == u"IPTV Playlist"_s; }, 10000));
        QSize size = ::windowSize(player.windowId());
        click(player, {sidebarButtonX, size.height() - barFromBottom});
        QVERIFY(waitUntil([&] { return ::windowSize(player.windowId()).width() >= 780; }, 5000));
        QVERIFY(waitUntilWindowSettles(player.windowId()));
        const QImage sidebar = grabWindow(player.windowId());
        QVERIFY(sidebar.save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR "/sidebar.png")));
        const QPoint badge = firstPlayBadge(sidebar);
        QVERIFY(!badge.isNull());
        // The star stands over the play badge.
        click(player, badge - QPoint(0, 19));
        // Part of the way along the volume slider.
        size = ::windowSize(player.windowId());
        click(player, {size.width() - 150, size.height() - barFromBottom});
        xdotool({u"windowsize"_s, player.windowId(), u"900"_s, u"560"_s});
        QVERIFY(waitUntilSizeSettles(player.windowId(), &size));
        QCOMPARE(size, QSize(900, 560));
        xdotool({u"mousemove"_s, u"--window"_s, player.windowId(), u"600"_s, u"200"_s});
        QVERIFY(waitUntilWindowSettles(player.windowId()));
        sliderBefore = volumeSlider(player);
        QVERIFY(sliderBefore.save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR "/slider-before.png")));
        // What was done is written within a second or so, without waiting for the quit.
        QTest::qWait(2000);
        ::kill(static_cast<pid_t>(player.process().processId()), SIGKILL);
        QVERIFY(player.process().waitForFinished(5000));
    }
    server.reset();

    QFile favourites(state_.filePath(u"data/tavrin-media-player/favourites.json"_s));
    QVERIFY(favourites.open(QIODevice::ReadOnly));
    const QJsonArray starred =
        QJsonDocument::fromJson(favourites.readAll()).object().value("favourites"_L1).toArray();
    QCOMPARE(starred.size(), 1);
    QCOMPARE(starred.at(0).toObject().value("key"_L1).toString(), u"one.test"_s);

    RunningPlayer player;
    player.useStateFolder(state_.path());
    QVERIFY(player.start(QStringLiteral(TAVRIN_PLAYER_EXECUTABLE), {}));
    // The list is the saved copy, named after its own title; the window has its size again.
    QVERIFY(waitUntil([&] { return player.windowTitle() == u"Test Channels"_s; }, 3000));
    QSize size;
    QVERIFY(waitUntilSizeSettles(player.windowId(), &size));
    QCOMPARE(size, QSize(900, 560));
    xdotool({u"mousemove"_s, u"--window"_s, player.windowId(), u"600"_s, u"200"_s});
    QVERIFY(waitUntilWindowSettles(player.windowId()));
    QImage window = grabWindow(player.windowId());
    QVERIFY(!window.isNull());
    QVERIFY(window.save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR "/restarted.png")));
    QVERIFY(volumeSlider(player).save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR "/slider-after.png")));
    QVERIFY(handleX(sliderBefore) > 10);
    QVERIFY2(std::abs(handleX(volumeSlider(player)) - handleX(sliderBefore)) <= 2,
             qPrintable(u"%1 then %2"_s.arg(handleX(sliderBefore)).arg(handleX(volumeSlider(player)))));
    // The starred row shows its star without the pointer over it.
    const QPoint badge = firstPlayBadge(window);
    QVERIFY(!badge.isNull());
    const QPoint star = badge - QPoint(0, 19);
    const QPoint secondRowCard = badge + QPoint(-80, 67);
    QVERIFY(hasStarAt(window, star));
    const QColor secondRow = window.pixelColor(secondRowCard);

    click(player, badge + QPoint(-10, -50));
    QVERIFY(waitUntilWindowSettles(player.windowId()));
    window = grabWindow(player.windowId());
    QVERIFY(window.save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR "/favourites.png")));
    QVERIFY(hasStarAt(window, star));
    // The second row is gone: its place shows the sidebar's own background.
    QVERIFY(window.pixelColor(secondRowCard) != secondRow);
}

void TestLibraryRun::changeKeptWhenAskedToStop()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    RunningPlayer player;
    player.useStateFolder(state.path());
    QVERIFY(player.start(QStringLiteral(TAVRIN_PLAYER_EXECUTABLE), {}));
    // A key sent the moment the window maps, before the window has taken its first frame in, is lost
    // on the way (with no window manager to hand the focus over).
    QVERIFY(waitUntilWindowSettles(player.windowId()));
    xdotool({u"windowactivate"_s, u"--sync"_s, player.windowId()});
    xdotool({u"key"_s, u"--window"_s, player.windowId(), u"ctrl+m"_s});
    // Well inside the second over which changes are gathered before they are written.
    QTest::qWait(200);
    ::kill(static_cast<pid_t>(player.process().processId()), SIGTERM);
    QVERIFY(player.process().waitForFinished(10000));
    QCOMPARE(player.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.process().exitCode(), 0);

    QFile settings(state.filePath(u"config/tavrin-media-player/settings.json"_s));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(settings.readAll()).object().value("muted"_L1), QJsonValue(true));
}

QTEST_MAIN(TestLibraryRun)
#include "tst_libraryrun.moc"
