// The built player on a 1366 × 768 laptop screen under a real window manager (openbox), as a user
// tries it: a 720 × 1280 video makes the window as high as the screen lets it be and no higher, so
// the control bar stays on the screen; the sidebar widens it within the screen; full screen and back
// give the same window again; and the user can still resize it. The test brings its own X server of
// that size, with openbox on it, so the rest of the suite keeps its 1920 × 1080 displays. Driven
// with xdotool, looked at through screenshots kept in the test output.

#include "playerrun.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize screenSize{1366, 768};

// An X server of screenSize with openbox managing it; both end with this object.
class LaptopDisplay {
public:
    ~LaptopDisplay()
    {
        for (QProcess *process : {&openbox_, &xvfb_}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
        }
    }

    // The display's name (":N"), or empty when either did not start.
    QString start()
    {
        // Xvfb picks a free display number itself and writes it to the descriptor given (here its
        // standard output).
        xvfb_.setStandardErrorFile(QProcess::nullDevice());
        xvfb_.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s,
                                u"%1x%2x24"_s.arg(screenSize.width()).arg(screenSize.height()),
                                u"-nolisten"_s, u"tcp"_s, u"-noreset"_s});
        // No event loop runs yet: the waits here block.
        if (!xvfb_.waitForStarted())
            return {};
        while (!xvfb_.canReadLine())
            if (!xvfb_.waitForReadyRead(20000))
                return {};
        const QString name = u":"_s + QString::fromLatin1(xvfb_.readLine()).trimmed();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, name);
        openbox_.setProcessEnvironment(environment);
        openbox_.setStandardOutputFile(QProcess::nullDevice());
        openbox_.setStandardErrorFile(QProcess::nullDevice());
        openbox_.start(u"openbox"_s, {u"--sm-disable"_s});
        QProcess xprop;
        xprop.setProcessEnvironment(environment);
        // openbox owns the window-manager selection once it manages the screen.
        for (int attempt = 0; attempt < 200; ++attempt) {
            xprop.start(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s});
            if (xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id"))
                return name;
            QThread::msleep(100);
        }
        return {};
    }

private:
    QProcess xvfb_;
    QProcess openbox_;
};

// Whether a colour is the light grey of the control bar's background.
bool isBarGrey(const QColor &colour)
{
    return std::abs(colour.red() - 230) <= 4 && std::abs(colour.green() - 230) <= 4 &&
           std::abs(colour.blue() - 230) <= 4;
}

} // namespace

class TestLaptopScreenRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void portraitVideoFitsTheScreen();
    void sidebarWidensWithinTheScreen();
    void fullScreenAndBack();

private:
    // The window manager's frame around the window, from _NET_FRAME_EXTENTS.
    QMargins frameExtents() const;
    // Where the window's content is on the screen, as xwininfo reads it.
    QRect screenRect() const;
    QImage grab() const;
    void keep(const QImage &image, const QString &name) const;
    // The window settled, its frame on the screen and as high as the screen (a 9:16 picture or
    // column asks for more than it has); `size` gets its size.
    void verifyFillsTheScreenHeight(QSize *size) const;
    // The user can resize the window: the window manager's minimum and maximum differ.
    void verifyResizable() const;
    // The control bar's sidebar button, found after the bar's divider line.
    std::optional<QPoint> sidebarButton() const;
    // Waits until the bar stands still (the sidebar's slide has ended; the picture goes on moving).
    bool waitUntilBarSettles() const;

    QTemporaryDir directory_;
    RunningPlayer player_;
    QString windowId_;
    QSize fitted_;
};

void TestLaptopScreenRun::initTestCase()
{
    QVERIFY(directory_.isValid());
    QVERIFY(!QStandardPaths::findExecutable(u"xdotool"_s).isEmpty());
    const QString clip = directory_.filePath(u"portrait.mp4"_s);
    QVERIFY(makeClip(clip, QSize(720, 1280)));
    QDir().mkpath(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR));
    QCOMPARE(QGuiApplication::primaryScreen()->size(), screenSize);

    QVERIFY2(player_.start(QStringLiteral(TAVRIN_PLAYER_EXECUTABLE), {clip}),
             "the player ended before showing its window");
    windowId_ = player_.windowId();
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({u"getwindowname"_s, windowId_}), u"portrait.mp4"_s, 10000);
    xdotool({u"windowactivate"_s, u"--sync"_s, windowId_});
}

void TestLaptopScreenRun::cleanupTestCase()
{
    player_.stop();
}

QMargins TestLaptopScreenRun::frameExtents() const
{
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QStringList values = runTool(u"xprop"_s, {u"-id"_s, windowId_, u"_NET_FRAME_EXTENTS"_s})
                                   .section(u'=', 1)
                                   .split(u',', Qt::SkipEmptyParts);
    if (values.size() != 4)
        return {};
    return QMargins(values[0].toInt(), values[2].toInt(), values[1].toInt(), values[3].toInt());
}

QRect TestLaptopScreenRun::screenRect() const
{
    return windowScreenRect(windowId_);
}

QImage TestLaptopScreenRun::grab() const
{
    return grabFromScreen(windowId_);
}

void TestLaptopScreenRun::keep(const QImage &image, const QString &name) const
{
    QVERIFY(image.save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR) + u'/' + name));
}

void TestLaptopScreenRun::verifyFillsTheScreenHeight(QSize *size) const
{
    QVERIFY(waitUntil([&] { return waitUntilSizeSettles(windowId_, size) && size->height() > 600; }, 10000));
    const QRect content = screenRect();
    const QRect frame = content.marginsAdded(frameExtents());
    const QString where =
        u"frame %1,%2 %3 x %4"_s.arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    QVERIFY2(QRect(QPoint(0, 0), screenSize).contains(frame), qPrintable(where));
    QVERIFY2(frame.height() >= screenSize.height() - 2, qPrintable(where));
    // The docked control bar is on the screen, at the window's bottom.
    const QImage window = grab();
    QVERIFY2(isBarGrey(window.pixelColor(window.width() / 2, window.height() - 4)), qPrintable(where));
}

void TestLaptopScreenRun::verifyResizable() const
{
    const QString hints = runTool(u"xprop"_s, {u"-id"_s, windowId_, u"WM_NORMAL_HINTS"_s});
    const auto sizeAfter = [&](const QString &label) {
        const QRegularExpressionMatch match =
            QRegularExpression(label + u" size: (\\d+) by (\\d+)"_s).match(hints);
        return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
    };
    const QSize maximum = sizeAfter(u"maximum"_s);
    QVERIFY2(maximum.isEmpty() || maximum != sizeAfter(u"minimum"_s), qPrintable(hints.simplified()));
}

std::optional<QPoint> TestLaptopScreenRun::sidebarButton() const
{
    // The divider is a one-pixel line with the bar's grey on both sides; the sidebar button's middle
    // lies 20 to its right (its margin, the bar's spacing, half the button).
    const QImage window = grab();
    const int y = window.height() - 17;
    const auto grey = [&](int x) {
        return isBarGrey(window.pixelColor(x, y));
    };
    for (int x = 4; x < window.width() / 2; ++x) {
        if (!grey(x) && grey(x - 1) && grey(x + 1) && grey(x - 3) && grey(x + 3) &&
            !isBarGrey(window.pixelColor(x, y - 8)) && !isBarGrey(window.pixelColor(x, y + 8)))
            return QPoint(x + 20, y);
    }
    return std::nullopt;
}

bool TestLaptopScreenRun::waitUntilBarSettles() const
{
    return waitUntil(
        [&] {
            const std::optional<QPoint> before = sidebarButton();
            QTest::qWait(150);
            return before && before == sidebarButton();
        },
        5000);
}

// The fault this mends: the 520 minimum width was applied after fitting the height, which grew to
// 984, past the screen, taking the control bar and its display-mode menu with it.
void TestLaptopScreenRun::portraitVideoFitsTheScreen()
{
    verifyFillsTheScreenHeight(&fitted_);
    QCOMPARE(fitted_.width(), 520);
    verifyResizable();
    keep(grab(), u"laptop-portrait-video.png"_s);
}

void TestLaptopScreenRun::sidebarWidensWithinTheScreen()
{
    const std::optional<QPoint> button = sidebarButton();
    QVERIFY2(button, "no divider found in the control bar");
    xdotool({u"mousemove"_s, u"--window"_s, windowId_, QString::number(button->x()),
             QString::number(button->y()), u"click"_s, u"1"_s});
    QVERIFY(waitUntil([&] { return windowSize(windowId_).width() >= 780; }, 5000));
    QVERIFY(waitUntilBarSettles());
    QSize beside;
    verifyFillsTheScreenHeight(&beside);
    QCOMPARE(beside.width(), 780);
    verifyResizable();
    keep(grab(), u"laptop-sidebar.png"_s);

    // Closed again, the window stays on the screen.
    const std::optional<QPoint> again = sidebarButton();
    QVERIFY(again);
    xdotool({u"mousemove"_s, u"--window"_s, windowId_, QString::number(again->x()),
             QString::number(again->y()), u"click"_s, u"1"_s});
    QVERIFY(waitUntilBarSettles());
    QSize closed;
    verifyFillsTheScreenHeight(&closed);
    fitted_ = closed;
}

void TestLaptopScreenRun::fullScreenAndBack()
{
    xdotool({u"windowactivate"_s, u"--sync"_s, windowId_});
    xdotool({u"key"_s, u"F11"_s});
    QVERIFY(waitUntil([&] { return windowSize(windowId_) == screenSize; }, 10000));
    xdotool({u"key"_s, u"Escape"_s});
    QVERIFY(waitUntil([&] { return windowSize(windowId_) != screenSize; }, 10000));
    QSize back;
    verifyFillsTheScreenHeight(&back);
    QCOMPARE(back, fitted_);
    verifyResizable();
}

// The test's own screen has to be the display before the application connects to one.
int main(int argc, char **argv)
{
    LaptopDisplay display;
    const QString name = display.start();
    if (name.isEmpty()) {
        std::fprintf(stderr, "Xvfb or openbox did not start\n");
        return 1;
    }
    qputenv("DISPLAY", name.toLocal8Bit());
    qunsetenv("WAYLAND_DISPLAY");
    QGuiApplication application(argc, argv);
    TestLaptopScreenRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_laptopscreenrun.moc"
