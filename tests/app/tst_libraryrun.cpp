// What the built player remembers, as a user finds it: load a playlist from 127.0.0.1, star a
// channel, set the volume, resize the window; the player is killed a moment later, the server is
// gone, and the next start shows the same list, the star, the volume and the size, and
// "Favourites" keeps the starred channel alone.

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

// Where the sidebar's controls are, in window coordinates (the menu bar included), with the sidebar
// shown: the star of the first row (with the list's scroll bar shown, in the first window, and
// without it, in the taller one), a spot on the second row's card, the favourites toggle, and the
// control bar's sidebar button and volume slider (from the bottom edge).
constexpr QPoint firstRowStar{170, 280};
constexpr QPoint firstRowStarUnscrolled{182, 280};
constexpr QPoint secondRowCard{120, 347};
constexpr QPoint favouritesToggle{190, 230};
constexpr int sidebarButtonX = 153;
constexpr int barFromBottom = 17;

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
        click(player, firstRowStar);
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
    QVERIFY(hasStarAt(window, firstRowStarUnscrolled));
    const QColor secondRow = window.pixelColor(secondRowCard);

    click(player, favouritesToggle);
    QVERIFY(waitUntilWindowSettles(player.windowId()));
    window = grabWindow(player.windowId());
    QVERIFY(window.save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR "/favourites.png")));
    QVERIFY(hasStarAt(window, firstRowStarUnscrolled));
    // The second row is gone: its place shows the sidebar's own background.
    QVERIFY(window.pixelColor(secondRowCard) != secondRow);
}

QTEST_MAIN(TestLibraryRun)
#include "tst_libraryrun.moc"
