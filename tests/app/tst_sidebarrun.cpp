// The sidebar of the built player as a user tries it: open it from the control bar, type a
// playlist address served from 127.0.0.1, see the channels fill in after the pause, search, and
// click a channel that then plays. Every stream and logo address of the real playlist is moved to
// the local server first; the channels stream a generated clip from it.

#include "localhttpserver.h"
#include "playerrun.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

bool makeClip(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s,
                 {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                  u"testsrc2=size=320x180:rate=25:duration=20"_s, u"-c:v"_s, u"libx264"_s, u"-preset"_s,
                  u"ultrafast"_s, u"-pix_fmt"_s, u"yuv420p"_s, u"-movflags"_s, u"+faststart"_s, path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

// The PBS playlist with its logos on the local server (every other one missing) and every stream
// at the local clip.
QByteArray localPlaylist(const LocalHttpServer &server)
{
    QFile file(QStringLiteral(TAVRIN_PLAYLIST_DATA_DIR "/us_pbs__2021-12-25__5ad8559.m3u"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression address(u"https?://[^\"\\s]+"_s);
    QString result;
    qsizetype last = 0;
    int logos = 0;
    for (const QRegularExpressionMatch &match : address.globalMatch(text)) {
        result += QStringView(text).sliced(last, match.capturedStart() - last);
        const bool isLogo = match.captured().endsWith(u".png"_s) || match.captured().endsWith(u".jpg"_s);
        result +=
            server.url(isLogo ? (++logos % 2 == 0 ? u"/logo.png"_s : u"/missing.png"_s) : u"/clip.mp4"_s)
                .toString();
        last = match.capturedEnd();
    }
    result += QStringView(text).sliced(last);
    return result.toUtf8();
}

} // namespace

class TestSidebarRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void typedPlaylistFillsTheChannelList();
    void categoryMenuFilters();
    void searchNarrowsTheList();
    void clickingAChannelPlaysIt();

private:
    QImage grab() const;
    QSize windowSize() const;
    void click(int x, int y) const;
    void keep(const QImage &image, const QString &name) const;

    LocalHttpServer server_;
    QTemporaryDir directory_;
    RunningPlayer player_;
    QString windowId_;
};

void TestSidebarRun::initTestCase()
{
    QVERIFY(server_.isListening());
    QVERIFY(directory_.isValid());
    QVERIFY(!QStandardPaths::findExecutable(u"xdotool"_s).isEmpty());
    const QString clip = directory_.filePath(u"clip.mp4"_s);
    QVERIFY(makeClip(clip));
    QFile clipFile(clip);
    QVERIFY(clipFile.open(QIODevice::ReadOnly));
    server_.setResponse(u"/clip.mp4"_s, {200, clipFile.readAll(), "video/mp4"});
    QImage logo(60, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && logo.save(&buffer, "PNG"));
    server_.setResponse(u"/logo.png"_s, {200, png, "image/png"});
    server_.setResponse(u"/missing.png"_s, {404, "missing", "text/plain"});
    const QByteArray playlist = localPlaylist(server_);
    QVERIFY(!playlist.isEmpty());
    server_.setResponse(u"/pbs.m3u"_s, {200, playlist, "audio/x-mpegurl"});
    QDir().mkpath(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR));

    QVERIFY(player_.start(QStringLiteral(TAVRIN_PLAYER_EXECUTABLE), {}));
    windowId_ = player_.windowId();
    QVERIFY(waitUntil(
        [&] {
            return xdotool({u"getwindowname"_s, windowId_}) == u"No Media Selected"_s;
        },
        10000));
}

void TestSidebarRun::cleanupTestCase()
{
    player_.stop();
}

QImage TestSidebarRun::grab() const
{
    return grabWindow(windowId_);
}

QSize TestSidebarRun::windowSize() const
{
    return ::windowSize(windowId_);
}

void TestSidebarRun::click(int x, int y) const
{
    xdotool({u"mousemove"_s, u"--window"_s, windowId_, QString::number(x), QString::number(y), u"click"_s,
             u"1"_s});
}

void TestSidebarRun::keep(const QImage &image, const QString &name) const
{
    QVERIFY(image.save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR) + u'/' + name));
}

void TestSidebarRun::typedPlaylistFillsTheChannelList()
{
    // The sidebar button of the control bar: after the two skip buttons, play and stop, and the
    // divider (8 + 23 + 7 + 27 + 7 + 23 + 7 + 23 + 7 + 3 + 7).
    const int barY = windowSize().height() - 17;
    click(142 + 11, barY);
    // The window widens for the sidebar; once it has slid in, type into the address field (the
    // first field under the header row).
    QVERIFY(waitUntil([&] { return windowSize().width() >= 780; }, 5000));
    QVERIFY(waitUntilWindowSettles(windowId_));
    click(120, 99);
    xdotool({u"type"_s, u"--delay"_s, u"20"_s, server_.url(u"/pbs.m3u"_s).toString()});

    // 0.45 s after the last keystroke the playlist is asked for, once.
    QVERIFY(waitUntil([&] { return server_.requestCount(u"/pbs.m3u"_s) == 1; }, 5000));
    QVERIFY(waitUntil([&] { return server_.requestCount(u"/logo.png"_s) > 0; }, 5000));
    QTest::qWait(500);
    // Only the rows on screen load their logos.
    QVERIFY(server_.requestCount(u"/logo.png"_s) + server_.requestCount(u"/missing.png"_s) < 40);
    const QImage window = grab();
    keep(window, u"sidebar-channels.png"_s);
    keep(window.copy(0, 0, 246, window.height()), u"sidebar-panel.png"_s);
    QCOMPARE(server_.requestCount(u"/pbs.m3u"_s), 1);
}

void TestSidebarRun::categoryMenuFilters()
{
    // The category menu, right of the country menu under the search field; its first entry after
    // "Category" and the separator is the first category.
    const QImage before = grab();
    click(178, 215);
    QVERIFY(waitUntil([&] { return grab() != before; }, 5000));
    QVERIFY(waitUntilWindowSettles(windowId_));
    const QImage withMenu = grab();
    keep(withMenu, u"sidebar-category-menu.png"_s);
    // Nothing is highlighted when the menu opens: Down reaches "Category", then the first
    // category past the separator.
    xdotool({u"key"_s, u"Down"_s});
    xdotool({u"key"_s, u"Down"_s});
    xdotool({u"key"_s, u"Return"_s});
    // The menu closes and the list shows the category's channels only.
    QVERIFY(waitUntil(
        [&] {
            const QImage now = grab();
            return now != withMenu && now != before;
        },
        5000));
    QVERIFY(waitUntilWindowSettles(windowId_));
    keep(grab(), u"sidebar-category.png"_s);
}

void TestSidebarRun::searchNarrowsTheList()
{
    const QImage before = grab();
    // Into the search field, under the address row; the category stays chosen.
    click(120, 180);
    xdotool({u"type"_s, u"--delay"_s, u"20"_s, u"west"_s});
    QVERIFY(waitUntil([&] { return grab() != before; }, 5000));
    QVERIFY(waitUntilWindowSettles(windowId_));
    keep(grab(), u"sidebar-search.png"_s);
}

void TestSidebarRun::clickingAChannelPlaysIt()
{
    // The one row left shows the loaded logo: click where its colour is.
    const QImage panel = grab().copy(0, 0, 246, windowSize().height() - 34);
    QPoint logo;
    for (int y = 0; y < panel.height() && logo.isNull(); ++y) {
        for (int x = 0; x < panel.width() && logo.isNull(); ++x) {
            if (panel.pixelColor(x, y) == QColor(Qt::darkCyan))
                logo = QPoint(x + 5, y + 5);
        }
    }
    QVERIFY(!logo.isNull());
    click(logo.x(), logo.y());

    QVERIFY(waitUntil(
        [&] {
            return xdotool({u"getwindowname"_s, windowId_}) == u"PBS National West (1080p) [Geo-blocked]"_s;
        },
        5000));
    QVERIFY(waitUntil([&] { return server_.requestCount(u"/clip.mp4"_s) > 0; }, 5000));
    // The clip plays: the picture beside the sidebar changes.
    const QRect picture(300, 60, 400, 300);
    const auto pictureMoves = [&] {
        const QImage first = grab().copy(picture);
        QTest::qWait(500);
        return grab().copy(picture) != first;
    };
    QVERIFY(waitUntil(pictureMoves, 15000));
    keep(grab(), u"sidebar-playing.png"_s);
}

QTEST_MAIN(TestSidebarRun)
#include "tst_sidebarrun.moc"
