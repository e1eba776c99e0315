// The control bar of the built player at the widths a user meets first, on a laptop screen and on
// a desktop one: the narrowest window (520, or more as the picture's proportion asks), 700 (the first size)
// and 780 with the sidebar open (the narrowest then), each on a 1366 × 768 and a 1920 × 1080 screen of its
// own under openbox. The screens are kept under test-output/bar-screens, and every one shows the bar's whole
// row.

#include "playerrun.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// A private X screen of `size` with openbox managing it; DISPLAY points there while it lives.
class PrivateScreen {
public:
    explicit PrivateScreen(QSize size)
    {
        savedDisplay_ = qgetenv("DISPLAY");
        xvfb_.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s,
                                u"%1x%2x24"_s.arg(size.width()).arg(size.height()), u"-nolisten"_s, u"tcp"_s,
                                u"-noreset"_s});
        if (!xvfb_.waitForStarted() || !waitUntil([&] { return xvfb_.canReadLine(); }, 10000))
            return;
        name_ = u":"_s + QString::fromLatin1(xvfb_.readLine()).trimmed();
        qputenv("DISPLAY", name_.toLatin1());
        openbox_.start(u"openbox"_s, {u"--sm-disable"_s});
        ready_ = openbox_.waitForStarted() &&
                 waitUntil(
                     [] {
                         return runTool(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s})
                             .contains(u"window id"_s);
                     },
                     10000);
    }
    ~PrivateScreen()
    {
        for (QProcess *process : {&openbox_, &xvfb_}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
        }
        qputenv("DISPLAY", savedDisplay_);
    }
    bool isReady() const { return ready_; }
    const QString &name() const { return name_; }

    // What the screen shows now.
    QImage grab() const
    {
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-f"_s, u"x11grab"_s, u"-i"_s, name_, u"-frames:v"_s,
                                   u"1"_s, u"-f"_s, u"image2pipe"_s, u"-vcodec"_s, u"png"_s, u"-"_s});
        if (!ffmpeg.waitForFinished(30000))
            return {};
        return QImage::fromData(ffmpeg.readAllStandardOutput(), "PNG");
    }

private:
    QProcess xvfb_;
    QProcess openbox_;
    QByteArray savedDisplay_;
    QString name_;
    bool ready_ = false;
};

// Where the window's content is on the screen.
QRect contentRect(const QString &windowId)
{
    const QString info = runTool(u"xwininfo"_s, {u"-id"_s, windowId});
    const auto value = [&](const QString &key) {
        return QRegularExpression(key + u":\\s+(-?\\d+)"_s).match(info).captured(1).toInt();
    };
    return QRect(value(u"Absolute upper-left X"_s), value(u"Absolute upper-left Y"_s), value(u"Width"_s),
                 value(u"Height"_s));
}

// The share of the light grey of the bar across a row of the picture, from `left` to `right`.
double greyShare(const QImage &image, int y, int left, int right)
{
    int grey = 0;
    int all = 0;
    for (int x = left; x < right; x += 2) {
        const QColor colour = image.pixelColor(x, y);
        const int low = std::min({colour.red(), colour.green(), colour.blue()});
        const int high = std::max({colour.red(), colour.green(), colour.blue()});
        grey += low > 200 && high - low < 24;
        ++all;
    }
    return all ? double(grey) / all : 0;
}

} // namespace

class TestBarScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void barAtEveryFirstWidth_data();
    void barAtEveryFirstWidth();

private:
    QTemporaryDir directory_;
    QString clip_;
};

void TestBarScreens::initTestCase()
{
    QVERIFY(directory_.isValid());
    clip_ = directory_.filePath(u"clip.mp4"_s);
    QVERIFY(makeClip(clip_, QSize(640, 360)));
    QVERIFY(QDir().mkpath(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR)));
}

void TestBarScreens::barAtEveryFirstWidth_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

void TestBarScreens::barAtEveryFirstWidth()
{
    QFETCH(QSize, screen);
    PrivateScreen display(screen);
    QVERIFY2(display.isReady(), "no private screen with openbox");
    RunningPlayer player;
    QVERIFY2(player.start(QStringLiteral(TAVRIN_PLAYER_EXECUTABLE), {clip_}),
             "the player ended before showing its window");
    const QString id = player.windowId();
    QVERIFY(waitUntil([&] { return player.windowTitle() == u"clip.mp4"_s; }, 10000));
    // The title comes with the file; the window takes the picture's proportion once the picture's size
    // is known, which may still be under way.
    QVERIFY(waitUntil(
        [&] {
            const QRect window = contentRect(id);
            return std::abs(window.height() - (window.width() * 9 / 16 + 60)) <= 1;
        },
        10000));
    QSize fitted;
    QVERIFY(waitUntilSizeSettles(id, &fitted));
    xdotool({u"windowactivate"_s, u"--sync"_s, id});

    // The narrowest window is 520 wide or, once the window has the picture's proportion, as wide as
    // its minimum height asks.
    const int narrowest = std::max(520, minimumSizeHint(id).width());
    const struct {
        int width;
        bool sidebar;
    } steps[] = {{narrowest, false}, {700, false}, {780, true}};
    for (const auto &step : steps) {
        const QString name = u"bar-%1x%2-%3%4.png"_s.arg(screen.width())
                                 .arg(screen.height())
                                 .arg(step.width)
                                 .arg(step.sidebar ? u"-sidebar"_s : QString());
        if (step.sidebar) {
            // The sidebar button, the fifth control of the bar, after the separator.
            const QRect window = contentRect(id);
            xdotool({u"mousemove"_s, u"--window"_s, id, u"153"_s, QString::number(window.height() - 17),
                     u"click"_s, u"1"_s});
            QVERIFY(waitUntil([&] { return contentRect(id).width() >= 780; }, 10000));
            QTest::qWait(500);
        }
        // The picture's proportion sets the height; the window manager keeps it.
        xdotool({u"windowsize"_s, id, QString::number(step.width),
                 QString::number((step.width - (step.sidebar ? 246 : 0)) * 9 / 16 + 60)});
        QSize size;
        QVERIFY(waitUntilSizeSettles(id, &size));
        // Once the window has drawn itself at its new size (a loaded machine may take a while).
        QImage shown;
        QRect window;
        const auto showsTheBar = [&] {
            shown = display.grab();
            window = contentRect(id);
            const int left = window.left() + (step.sidebar ? 246 : 0);
            return !shown.isNull() &&
                   greyShare(shown, window.bottom() - 3, left + 2, window.right() - 2) > 0.6;
        };
        const bool isBarShown = waitUntil(showsTheBar, 15000);
        QVERIFY(!shown.isNull());
        QVERIFY(shown.save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR) + u'/' + name));
        QVERIFY2(isBarShown, qPrintable(name));
        QVERIFY2(window.width() == step.width, qPrintable(name + u": %1 wide"_s.arg(window.width())));
        QVERIFY2(QRect(QPoint(0, 0), screen).contains(window), qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TestBarScreens)
#include "tst_barscreens.moc"
