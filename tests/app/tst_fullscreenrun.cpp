// Full screen in the built player under a real window manager (openbox), as a user tries it: the
// control bar's button, a double click on the picture, F11 and Escape; the picture alone at rest,
// the floating bar on movement and gone again; the pointer hidden over playing video; a display-
// mode change that keeps full screen and fits the window once it is back; and before all that, shrinking the
// window with the window manager's resize drag, which stops at the minimum content size. Driven with xdotool,
// looked at through screenshots kept in the test output, the pointer's image read through XFixes.

#include "playerrun.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize screenSize{1920, 1080};

// An exact 16:9 picture, long enough to play through the whole test.
bool makeClip(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                               u"testsrc2=size=640x360:rate=25:duration=300"_s, u"-c:v"_s, u"libx264"_s,
                               u"-preset"_s, u"ultrafast"_s, u"-pix_fmt"_s, u"yuv420p"_s, path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

// Whether the pointer shows nothing at all (every pixel of its image transparent).
bool isPointerImageEmpty()
{
    xcb_connection_t *connection =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    xcb_xfixes_get_cursor_image_reply_t *reply =
        xcb_xfixes_get_cursor_image_reply(connection, xcb_xfixes_get_cursor_image(connection), nullptr);
    if (!reply)
        return false;
    const std::uint32_t *pixels = xcb_xfixes_get_cursor_image_cursor_image(reply);
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply);
    bool empty = true;
    for (int index = 0; index < count && empty; ++index)
        empty = (pixels[index] >> 24) == 0;
    std::free(reply);
    return empty;
}

// The light grey of our menus and bars.
bool isLightGrey(const QColor &colour)
{
    const int low = std::min({colour.red(), colour.green(), colour.blue()});
    const int high = std::max({colour.red(), colour.green(), colour.blue()});
    return low > 200 && high - low < 24;
}

// The share of a band's pixels in the control bar's light grey.
double barGreyShare(const QImage &image, int top, int height)
{
    int grey = 0;
    int all = 0;
    for (int y = top; y < top + height; y += 2) {
        for (int x = 40; x < image.width() - 40; x += 4) {
            grey += isLightGrey(image.pixelColor(x, y));
            ++all;
        }
    }
    return all ? double(grey) / all : 0;
}

// The rows and columns of a picture that are mostly the light grey of our menus and bars: where a
// menu opened over the playing picture lies.
QRect lightGreyArea(const QImage &image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        int grey = 0;
        for (int x = 0; x < image.width(); ++x)
            grey += isLightGrey(image.pixelColor(x, y));
        if (grey > image.width() / 3)
            area |= QRect(0, y, 1, 1);
    }
    int left = image.width();
    int right = -1;
    for (int x = 0; x < image.width() && !area.isEmpty(); ++x) {
        int grey = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            grey += isLightGrey(image.pixelColor(x, y));
        if (grey > area.height() / 2) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    return right < left ? QRect() : QRect(left, area.top(), right - left + 1, area.height());
}

bool isDark(const QColor &colour)
{
    return colour.red() < 24 && colour.green() < 24 && colour.blue() < 24;
}

} // namespace

class TestFullScreenRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void shrinkingStopsAtTheMinimumContent();
    void buttonShowsThePictureAlone();
    void movementShowsTheFloatingBarUntilAPause();
    void pointerHidesOverPlayingVideo();
    void doubleClickLeavesFullScreen();
    void doubleClickEntersFullScreen();
    void f11EntersAndADisplayModeChangeKeepsFullScreen();
    void recordingMenuKeepsTheBarWhileItsDialogIsOpen();
    void escapeLeavesAndFitsTheModeChosenInFullScreen();

private:
    bool isFullScreen() const;
    bool isWindowed() const;
    // Windowed, with the menu bar and the docked bar drawn again.
    bool showsTheWindowedLayout() const;
    // What showsTheWindowedLayout() looked at, for a failure's message; the window is kept as `name`.
    QByteArray describeWindowedLayout(const QString &name) const;
    // Full screen with the picture reaching every edge and no bar below; `image`, when given, gets
    // what was looked at.
    bool showsThePictureAlone(QImage *image = nullptr) const;
    // The picture changes within 0.6 s (the test pattern moves while it plays).
    bool pictureMoves() const;
    void doubleClickAt(int x, int y) const;
    // Where the window is on the screen, as xwininfo reads it.
    QRect screenRect() const;
    QImage grab() const;
    void keep(const QImage &image, const QString &name) const;
    static void moveMouse(int x, int y) { xdotool({u"mousemove"_s, QString::number(x), QString::number(y)}); }

    QTemporaryDir directory_;
    RunningPlayer player_;
    QString windowId_;
    QSize windowedSize_;
};

void TestFullScreenRun::initTestCase()
{
    QVERIFY(directory_.isValid());
    QVERIFY(!QStandardPaths::findExecutable(u"xdotool"_s).isEmpty());
    const QString clip = directory_.filePath(u"clip.mp4"_s);
    QVERIFY(makeClip(clip));
    QDir().mkpath(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR));

    QVERIFY2(player_.start(QStringLiteral(TAVRIN_PLAYER_EXECUTABLE), {clip}),
             "the player ended before showing its window");
    windowId_ = player_.windowId();
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({u"getwindowname"_s, windowId_}), u"clip.mp4"_s, 10000);
    xdotool({u"windowactivate"_s, u"--sync"_s, windowId_});
    // The window fitted to the picture: the aspect the window manager keeps is the window's own.
    QVERIFY(waitUntil(
        [&] {
            windowedSize_ = windowSize(windowId_);
            return keepsAspectOf(windowId_, windowedSize_);
        },
        10000));
    // Playing: the picture's middle is the test pattern, no longer black.
    QVERIFY(waitUntil([&] { return !isDark(grab().pixelColor(350, 200)); }, 10000));
}

void TestFullScreenRun::cleanupTestCase()
{
    player_.stop();
}

void TestFullScreenRun::shrinkingStopsAtTheMinimumContent()
{
    // Alt + right button drags the nearest corner in openbox: from near the bottom-right corner far
    // up and left, beyond the minimum. The window stops where its content is still 520 × 360 or
    // more, in the picture's proportion (openbox used to stop at the minimum width only, the height
    // then below its minimum).
    const QRect before = screenRect();
    QPoint pointer = before.bottomRight() - QPoint(20, 60);
    moveMouse(pointer.x(), pointer.y());
    QTest::qWait(150);
    xdotool({u"keydown"_s, u"alt"_s});
    xdotool({u"mousedown"_s, u"3"_s});
    for (int step = 0; step < 6; ++step) {
        pointer -= QPoint(60, 40);
        moveMouse(pointer.x(), pointer.y());
        QTest::qWait(150);
    }
    xdotool({u"mouseup"_s, u"3"_s});
    xdotool({u"keyup"_s, u"alt"_s});
    QSize after;
    QVERIFY(waitUntilSizeSettles(windowId_, &after));
    const QString sizeText = u"%1 x %2"_s.arg(after.width()).arg(after.height());
    QVERIFY2(after.width() < windowedSize_.width(), qPrintable(sizeText));
    // The content's minimum is 520 × 360 below the menu bar; the window's minimum height, as Qt
    // hands it to the window manager, adds the menu bar's.
    const QSize minimum = minimumSizeHint(windowId_);
    QVERIFY(!minimum.isEmpty());
    const int menuBarHeight = minimum.height() - 360;
    QVERIFY2(after.width() >= 520 && after.height() - menuBarHeight >= 360, qPrintable(sizeText));
    const double proportion = double(after.width()) / after.height();
    QVERIFY2(std::abs(proportion / (double(windowedSize_.width()) / windowedSize_.height()) - 1) < 0.01,
             qPrintable(sizeText));

    // About the first size again for the full-screen steps (the proportion may take a pixel off).
    xdotool({u"windowsize"_s, windowId_, QString::number(windowedSize_.width()),
             QString::number(windowedSize_.height())});
    QSize restored;
    QVERIFY(waitUntil(
        [&] {
            return waitUntilSizeSettles(windowId_, &restored) &&
                   restored.width() >= windowedSize_.width() - 2;
        },
        5000));
    windowedSize_ = restored;
}

bool TestFullScreenRun::isFullScreen() const
{
    return runTool(u"xprop"_s, {u"-id"_s, windowId_, u"_NET_WM_STATE"_s})
               .contains(u"_NET_WM_STATE_FULLSCREEN"_s) &&
           windowSize(windowId_) == screenSize;
}

bool TestFullScreenRun::isWindowed() const
{
    return !runTool(u"xprop"_s, {u"-id"_s, windowId_, u"_NET_WM_STATE"_s})
                .contains(u"_NET_WM_STATE_FULLSCREEN"_s) &&
           windowSize(windowId_) == windowedSize_;
}

bool TestFullScreenRun::showsTheWindowedLayout() const
{
    if (!isWindowed())
        return false;
    const QImage window = grab();
    return window.size() == windowedSize_ && barGreyShare(window, window.height() - 30, 26) > 0.5 &&
           barGreyShare(window, 2, 16) > 0.5;
}

QByteArray TestFullScreenRun::describeWindowedLayout(const QString &name) const
{
    const QImage window = grab();
    keep(window, name);
    const QSize size = windowSize(windowId_);
    return QStringLiteral(
               "state: %1; size %2x%3 (windowed %4x%5); grabbed %6x%7; docked bar %8, menu bar %9; "
               "size hints: %10")
        .arg(runTool(u"xprop"_s, {u"-id"_s, windowId_, u"_NET_WM_STATE"_s}))
        .arg(size.width())
        .arg(size.height())
        .arg(windowedSize_.width())
        .arg(windowedSize_.height())
        .arg(window.width())
        .arg(window.height())
        .arg(barGreyShare(window, window.height() - 30, 26))
        .arg(barGreyShare(window, 2, 16))
        .arg(runTool(u"xprop"_s, {u"-id"_s, windowId_, u"WM_NORMAL_HINTS"_s}).simplified())
        .toUtf8();
}

bool TestFullScreenRun::showsThePictureAlone(QImage *image) const
{
    const QImage now = grab();
    if (image)
        *image = now;
    const QList<QPoint> edges{QPoint(960, 1), QPoint(1, 540), QPoint(1918, 540), QPoint(960, 1078)};
    return now.size() == screenSize &&
           std::none_of(edges.begin(), edges.end(),
                        [&](QPoint edge) { return isDark(now.pixelColor(edge)); }) &&
           barGreyShare(now, 1080 - 60, 50) < 0.02;
}

bool TestFullScreenRun::pictureMoves() const
{
    const QImage before = grab();
    QTest::qWait(600);
    return grab() != before;
}

// A double click at a point of the screen, both clicks from one xdotool run so that a loaded machine
// does not pull them apart.
void TestFullScreenRun::doubleClickAt(int x, int y) const
{
    xdotool({u"mousemove"_s, QString::number(x), QString::number(y), u"click"_s, u"--repeat"_s, u"2"_s,
             u"--delay"_s, u"80"_s, u"1"_s});
}

QImage TestFullScreenRun::grab() const
{
    return grabFromScreen(windowId_);
}

QRect TestFullScreenRun::screenRect() const
{
    return windowScreenRect(windowId_);
}

void TestFullScreenRun::keep(const QImage &image, const QString &name) const
{
    QVERIFY(image.save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR) + u'/' + name));
}

void TestFullScreenRun::buttonShowsThePictureAlone()
{
    // The last button of the docked bar, 8 points from the right edge.
    const QImage windowed = grab();
    keep(windowed, u"windowed.png"_s);
    QVERIFY2(barGreyShare(windowed, windowed.height() - 30, 26) > 0.5, "the docked bar is not there");
    xdotool({u"mousemove"_s, u"--window"_s, windowId_, QString::number(windowedSize_.width() - 8 - 12),
             QString::number(windowedSize_.height() - 17), u"click"_s, u"1"_s});
    QVERIFY(waitUntil([&] { return isFullScreen(); }, 10000));

    // At rest: the picture alone, to every edge (once the next frame is drawn at the new size): no
    // menu bar above, no bar below.
    QImage rest;
    QVERIFY(waitUntil([&] { return showsThePictureAlone(&rest); }, 10000));
    keep(rest, u"fullscreen-rest.png"_s);
    QVERIFY(barGreyShare(rest, 0, 40) < 0.02);
}

void TestFullScreenRun::movementShowsTheFloatingBarUntilAPause()
{
    moveMouse(900, 500);
    moveMouse(960, 540);
    QVERIFY(waitUntil([&] { return barGreyShare(grab(), 1080 - 18 - 30, 26) > 0.5; }, 5000));
    const QImage moved = grab();
    keep(moved, u"fullscreen-moved.png"_s);
    // Floating over the picture: the picture shows below and beside it.
    QVERIFY(!isDark(moved.pixelColor(960, 1078)));
    QVERIFY(!isDark(moved.pixelColor(8, 1045)));

    // It goes 2.5 s after the last movement.
    QVERIFY(waitUntil([&] { return barGreyShare(grab(), 1080 - 60, 50) < 0.02; }, 15000));
    keep(grab(), u"fullscreen-later.png"_s);
}

void TestFullScreenRun::pointerHidesOverPlayingVideo()
{
    moveMouse(1000, 560);
    QVERIFY(waitUntil([] { return !isPointerImageEmpty(); }, 3000));
    QVERIFY(waitUntil([] { return isPointerImageEmpty(); }, 10000));
    moveMouse(1040, 600);
    QVERIFY(waitUntil([] { return !isPointerImageEmpty(); }, 3000));
}

void TestFullScreenRun::doubleClickLeavesFullScreen()
{
    doubleClickAt(960, 400);
    // The window manager gives the window its size back first; the menu bar and the docked bar come
    // with the next frame the player draws, which a loaded machine may be slow to show.
    QVERIFY2(waitUntil([&] { return showsTheWindowedLayout(); }, 20000),
             describeWindowedLayout(u"windowed-after-double-click.png"_s));
}

void TestFullScreenRun::doubleClickEntersFullScreen()
{
    // On the picture, between the menu bar and the docked bar: a press there may start a window move,
    // but only once the pointer travels.
    // Paused, so that no new frame comes to draw the picture at the new size: the change of size
    // alone must redraw it.
    xdotool({u"windowactivate"_s, u"--sync"_s, windowId_});
    xdotool({u"key"_s, u"space"_s});
    QVERIFY(waitUntil([&] { return !pictureMoves(); }, 10000));
    const QPoint middle = screenRect().center();
    doubleClickAt(middle.x(), middle.y());
    QVERIFY(waitUntil([&] { return isFullScreen(); }, 20000));
    QImage paused;
    const bool isPictureAlone = waitUntil([&] { return showsThePictureAlone(&paused); }, 10000);
    keep(paused, u"fullscreen-paused.png"_s);
    QVERIFY(isPictureAlone);

    // Leaving by F11, which toggles it; the window is where it was.
    xdotool({u"key"_s, u"F11"_s});
    QVERIFY2(waitUntil([&] { return showsTheWindowedLayout(); }, 20000),
             describeWindowedLayout(u"windowed-after-f11.png"_s));
    xdotool({u"key"_s, u"space"_s});
    QVERIFY(waitUntil([&] { return pictureMoves(); }, 10000));
}

void TestFullScreenRun::f11EntersAndADisplayModeChangeKeepsFullScreen()
{
    xdotool({u"windowactivate"_s, u"--sync"_s, windowId_});
    xdotool({u"key"_s, u"F11"_s});
    QVERIFY(waitUntil([&] { return isFullScreen(); }, 10000));

    // The display-mode menu of the floating bar, left of its full-screen button; its second item.
    moveMouse(1000, 600);
    moveMouse(1920 - 18 - 8 - 23 - 7 - 15, 1080 - 18 - 17);
    QVERIFY(waitUntil([&] { return barGreyShare(grab(), 1080 - 18 - 30, 26) > 0.5; }, 5000));
    // The menu opens above the button; its second line is chosen by a click, as a user would (keys
    // typed before the popup holds the keyboard would reach the window behind it).
    const QRect menuArea(1920 - 300, 1080 - 300, 300, 240);
    xdotool({u"click"_s, u"1"_s});
    QRect menu;
    QVERIFY(waitUntil(
        [&] {
            menu = lightGreyArea(grab().copy(menuArea)).translated(menuArea.topLeft());
            return menu.height() > 100;
        },
        10000));
    // Five lines of equal height; the second is Portrait Fill.
    moveMouse(menu.center().x(), menu.top() + menu.height() * 3 / 10);
    xdotool({u"click"_s, u"1"_s});

    // The 9:16 column in the middle, black on both sides, and still the whole screen.
    QVERIFY(waitUntil(
        [&] {
            const QImage now = grab();
            return isDark(now.pixelColor(200, 540)) && isDark(now.pixelColor(1720, 540)) &&
                   !isDark(now.pixelColor(960, 540));
        },
        15000));
    // Still full screen a moment later: no resize for the new proportion followed.
    QTest::qWait(1000);
    QVERIFY(isFullScreen());
    keep(grab(), u"fullscreen-portrait-fill.png"_s);
}

void TestFullScreenRun::recordingMenuKeepsTheBarWhileItsDialogIsOpen()
{
    // The recording menu of the floating bar, left of the display-mode menu; its first line chosen
    // by keys. The player used to die 2.5 s later, when the bar hid under the "Save Recording"
    // dialog the choice opened.
    QVERIFY(isFullScreen());
    moveMouse(1000, 600);
    moveMouse(1920 - 18 - 8 - 23 - 7 - 31 - 7 - 15, 1080 - 18 - 17);
    QVERIFY(waitUntil([&] { return barGreyShare(grab(), 1080 - 18 - 30, 26) > 0.5; }, 5000));
    xdotool({u"click"_s, u"1"_s});
    const QRect menuArea(1920 - 400, 1080 - 220, 400, 220 - 18 - 34);
    const bool isMenuOpen =
        waitUntil([&] { return lightGreyArea(grab().copy(menuArea)).height() > 30; }, 10000);
    keep(grab(), u"fullscreen-recording-menu.png"_s);
    QVERIFY(isMenuOpen);
    QTest::qWait(300);
    xdotool({u"key"_s, u"Down"_s});
    xdotool({u"key"_s, u"Return"_s});
    QString dialog;
    QVERIFY(waitUntil(
        [&] {
            dialog = xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Save Recording$"_s})
                         .section(u'\n', 0, 0);
            return !dialog.isEmpty();
        },
        10000));

    // Long past the bar's countdown: the player lives and the bar stays, under the dialog.
    QTest::qWait(4000);
    QCOMPARE(player_.process().state(), QProcess::Running);
    const QImage held = grab();
    keep(held, u"fullscreen-save-dialog.png"_s);
    QVERIFY(barGreyShare(held, 1080 - 18 - 30, 26) > 0.5);

    // Cancelled: the bar is still there as the dialog goes, and hides by itself a little later.
    xdotool({u"windowactivate"_s, u"--sync"_s, dialog});
    xdotool({u"key"_s, u"Escape"_s});
    QVERIFY(waitUntil(
        [&] {
            return xdotool({u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Save Recording$"_s}).isEmpty();
        },
        10000));
    QVERIFY(barGreyShare(grab(), 1080 - 18 - 30, 26) > 0.5);
    QVERIFY(waitUntil([&] { return barGreyShare(grab(), 1080 - 60, 50) < 0.02; }, 15000));
    QCOMPARE(player_.process().state(), QProcess::Running);
    QVERIFY(isFullScreen());
}

void TestFullScreenRun::escapeLeavesAndFitsTheModeChosenInFullScreen()
{
    const auto isFullScreenState = [&] {
        return runTool(u"xprop"_s, {u"-id"_s, windowId_, u"_NET_WM_STATE"_s})
            .contains(u"_NET_WM_STATE_FULLSCREEN"_s);
    };
    // A menu of the floating bar that is still open takes the first Escape for itself.
    for (int press = 0; press < 2 && isFullScreenState(); ++press) {
        xdotool({u"key"_s, u"Escape"_s});
        waitUntil([&] { return !isFullScreenState(); }, 3000);
    }
    QVERIFY(!isFullScreenState());

    // Portrait Fill was chosen in full screen: back in the window, the window fits the 9:16 column
    // as choosing it in the window does, here as high as the screen lets it be, narrower than the
    // window for the 16:9 picture was.
    // The menu bar's height, from the window fitted to the 16:9 picture (34 of bar under it).
    const double menuBarHeight = windowedSize_.height() - (windowedSize_.width() * 9.0 / 16 + 34);
    QSize fitted;
    QVERIFY(waitUntil(
        [&] {
            return waitUntilSizeSettles(windowId_, &fitted) && fitted.height() > windowedSize_.height() &&
                   std::abs(fitted.width() - (fitted.height() - menuBarHeight - 34) * 0.5625) < 3;
        },
        10000));
    QVERIFY2(fitted.width() < windowedSize_.width(),
             qPrintable(u"%1 x %2"_s.arg(fitted.width()).arg(fitted.height())));
    const QRect frame = screenRect();
    QVERIFY(QRect(QPoint(0, 0), screenSize).contains(frame));
    QVERIFY(keepsAspectOf(windowId_, fitted));
    // The column fills the picture area: no black sides beside it.
    const QImage window = grab();
    keep(window, u"windowed-portrait-fill.png"_s);
    const int middle = (window.height() - 34) / 2;
    QVERIFY(!isDark(window.pixelColor(3, middle)) || !isDark(window.pixelColor(window.width() - 4, middle)));
}

QTEST_MAIN(TestFullScreenRun)
#include "tst_fullscreenrun.moc"
