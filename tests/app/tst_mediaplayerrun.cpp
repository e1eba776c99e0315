// The built player as a user starts it: a generated video on the command line, under the test
// display, driven from outside with xdotool (keys and clicks through XTEST), looked at through
// screenshots that are kept in the test output.

#include "playerrun.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

class TestMediaPlayerRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensTheFileInTheInitialWindow();
    void spacePausesAndCtrlKStops();
    void playButtonReplays();
    void menuShortcutsOpenAndMute();
    void closingTheWindowQuits();

private:
    QImage grab(const QRect &area = {}) const;
    QRect pictureArea() const;
    bool pictureMoves() const;
    void keep(const QImage &image, const QString &name) const;
    QSize windowSize() const;

    QTemporaryDir directory_;
    QString clip_;
    RunningPlayer player_;
    QString windowId_;
    int menuBarHeight_ = 0;
};

void TestMediaPlayerRun::initTestCase()
{
    QVERIFY(directory_.isValid());
    QVERIFY(!QStandardPaths::findExecutable(u"xdotool"_s).isEmpty());
    clip_ = directory_.filePath(u"clip.mp4"_s);
    // A 700 × 396 picture: at the initial width of 700 it needs exactly the initial content height
    // of 430 (396 + the 34 of the control bar), so fitting the window to it keeps the initial size.
    QVERIFY(makeClip(clip_, QSize(700, 396)));
    QDir().mkpath(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR));

    // Verbose, so that its terminal names the video decoder; the test reads what it writes there.
    player_.process().setProcessChannelMode(QProcess::MergedChannels);
    QVERIFY2(player_.start(QStringLiteral(TAVRIN_PLAYER_EXECUTABLE), {u"--verbose"_s, clip_}),
             qPrintable(u"the player ended with %1"_s.arg(player_.process().exitCode())));
    windowId_ = player_.windowId();
}

void TestMediaPlayerRun::cleanupTestCase()
{
    player_.stop();
}

QSize TestMediaPlayerRun::windowSize() const
{
    return ::windowSize(windowId_);
}

QImage TestMediaPlayerRun::grab(const QRect &area) const
{
    const QImage image = grabWindow(windowId_);
    return area.isNull() ? image : image.copy(area);
}

QRect TestMediaPlayerRun::pictureArea() const
{
    const QSize size = windowSize();
    return QRect(0, menuBarHeight_, size.width(), size.height() - menuBarHeight_ - 34);
}

bool TestMediaPlayerRun::pictureMoves() const
{
    const QImage before = grab(pictureArea());
    QTest::qWait(600);
    return grab(pictureArea()) != before;
}

void TestMediaPlayerRun::keep(const QImage &image, const QString &name) const
{
    QVERIFY(image.save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR) + u'/' + name));
}

void TestMediaPlayerRun::opensTheFileInTheInitialWindow()
{
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({u"getwindowname"_s, windowId_}), u"clip.mp4"_s, 10000);

    // The limits the window manager gets: at least 520 × 360 of content plus the menu bar.
    const QSize minimum = minimumSizeHint(windowId_);
    QVERIFY(minimum.width() >= 520);
    menuBarHeight_ = minimum.height() - 360;
    QVERIFY2(menuBarHeight_ > 10 && menuBarHeight_ < 60,
             qPrintable(runTool(u"xprop"_s, {u"-id"_s, windowId_, u"WM_NORMAL_HINTS"_s})));
    const QSize initial(700, 430 + menuBarHeight_);
    QCOMPARE(windowSize(), initial);
    // Fitted to the picture: the aspect the window manager keeps is the window's own, and the
    // minimum width is what keeps the minimum height at that proportion.
    QTRY_VERIFY_WITH_TIMEOUT(keepsAspectOf(windowId_, initial), 5000);
    const int proportionalWidth =
        int(std::ceil((360.0 + menuBarHeight_) * initial.width() / initial.height()));
    QCOMPARE(minimumSizeHint(windowId_), QSize(proportionalWidth, 360 + menuBarHeight_));

    QVERIFY(waitUntil([this] { return pictureMoves(); }, 10000));
    const QImage window = grab();
    keep(window, u"playing.png"_s);
    keep(window.copy(0, window.height() - 34, window.width(), 34), u"control-bar.png"_s);
    // The picture is the test pattern's colours, not a black or empty area.
    const QImage picture = grab(pictureArea());
    QVERIFY(picture.pixelColor(picture.width() / 2, picture.height() / 2) != QColor(Qt::black));
    // Asked to decode in hardware, with no graphics processor here mpv decodes in software.
    const QString output = QString::fromLocal8Bit(player_.process().readAllStandardOutput());
    QVERIFY2(output.contains(u"tavrin-media-player: video h264 decoded in software (hwdec-current: no)"_s),
             qPrintable(output.right(2000)));
}

void TestMediaPlayerRun::spacePausesAndCtrlKStops()
{
    xdotool({u"windowfocus"_s, u"--sync"_s, windowId_});
    xdotool({u"key"_s, u"space"_s});
    QVERIFY(waitUntil([this] { return !pictureMoves(); }, 5000));

    xdotool({u"key"_s, u"ctrl+k"_s});
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({u"getwindowname"_s, windowId_}), u"No Media Selected"_s, 5000);
    QVERIFY(waitUntilWindowSettles(windowId_));
    const QImage empty = grab();
    keep(empty, u"empty-state.png"_s);
    // The empty state's text is drawn over the black area.
    const QImage centre = empty.copy(empty.width() / 2 - 100, empty.height() / 2 - 40, 200, 80);
    bool hasText = false;
    for (int y = 0; y < centre.height() && !hasText; ++y) {
        for (int x = 0; x < centre.width() && !hasText; ++x)
            hasText = centre.pixelColor(x, y).lightness() > 100;
    }
    QVERIFY(hasText);
}

void TestMediaPlayerRun::playButtonReplays()
{
    // The prominent play button is the second of the bar: 8 margin, 23 button, 7 spacing, 27 wide.
    const QSize size = windowSize();
    xdotool({u"mousemove"_s, u"--window"_s, windowId_, QString::number(8 + 23 + 7 + 13),
             QString::number(size.height() - 17), u"click"_s, u"1"_s});
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({u"getwindowname"_s, windowId_}), u"clip.mp4"_s, 5000);
    QVERIFY(waitUntil([this] { return pictureMoves(); }, 10000));
}

void TestMediaPlayerRun::menuShortcutsOpenAndMute()
{
    // Ctrl+M: the mute button (after the volume slider, 8 + 52 + 7 + 78 + 7 + 29 + 7 + 31 + 7 + 23 from
    // the right) changes its image.
    const QSize size = windowSize();
    const QRect muteButton(size.width() - 8 - 23 - 7 - 31 - 7 - 29 - 7 - 78 - 7 - 23, size.height() - 27, 23,
                           19);
    const QImage unmuted = grab(muteButton);
    xdotool({u"windowfocus"_s, u"--sync"_s, windowId_});
    xdotool({u"key"_s, u"ctrl+m"_s});
    QVERIFY(waitUntil([&] { return grab(muteButton) != unmuted; }, 5000));
    xdotool({u"key"_s, u"ctrl+m"_s});
    QVERIFY(waitUntil([&] { return grab(muteButton) == unmuted; }, 5000));

    // Ctrl+O: the file chooser; Escape closes it without opening anything.
    xdotool({u"key"_s, u"ctrl+o"_s});
    QString chooser;
    QVERIFY(waitUntil(
        [&] {
            chooser = xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"Choose Media to Play"_s});
            return !chooser.isEmpty();
        },
        10000));
    xdotool({u"windowfocus"_s, u"--sync"_s, chooser.section(u'\n', 0, 0)});
    xdotool({u"key"_s, u"Escape"_s});
    QVERIFY(waitUntil(
        [&] {
            return xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"Choose Media to Play"_s})
                .isEmpty();
        },
        5000));
    QCOMPARE(xdotool({u"getwindowname"_s, windowId_}), u"clip.mp4"_s);
}

void TestMediaPlayerRun::closingTheWindowQuits()
{
    askWindowToClose(windowId_);
    QVERIFY(player_.process().waitForFinished(10000));
    QCOMPARE(player_.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(player_.process().exitCode(), 0);
}

QTEST_MAIN(TestMediaPlayerRun)
#include "tst_mediaplayerrun.moc"
