#include "windowfitting.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(WindowFitting::Input)

namespace {

// openbox's border around a window, and our menu bar.
constexpr QMargins frame{1, 24, 1, 5};
constexpr double menuBar = 26;

WindowFitting::Input input(QRect area, double ratio, PortraitDisplayMode mode, QSizeF content = {},
                           bool sidebar = false)
{
    WindowFitting::Input in;
    in.availableArea = area;
    in.frameMargins = frame;
    in.menuBarHeight = menuBar;
    in.videoAspectRatio = ratio;
    in.mode = mode;
    in.sidebarShown = sidebar;
    in.contentSize = content;
    in.framePosition = area.topLeft() + QPoint(40, 30);
    return in;
}

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

QString describe(const WindowFitting::Geometry &fitted)
{
    const QRect &g = fitted.windowGeometry;
    return u"content %1 x %2, window %3,%4 %5 x %6, aspect %7 x %8, min %9 x %10, max %11 x %12"_s
        .arg(fitted.contentSize.width())
        .arg(fitted.contentSize.height())
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height())
        .arg(fitted.hints.aspect.width())
        .arg(fitted.hints.aspect.height())
        .arg(fitted.hints.minimumSize.width())
        .arg(fitted.hints.minimumSize.height())
        .arg(fitted.hints.maximumSize.width())
        .arg(fitted.hints.maximumSize.height());
}

const QList<QSize> screens{{1024, 600}, {1280, 720},  {1366, 768},  {1440, 900},
                           {1600, 900}, {1920, 1080}, {2560, 1440}, {3840, 2160}};

const QList<PortraitDisplayMode> modes{PortraitDisplayMode::normal, PortraitDisplayMode::fill,
                                       PortraitDisplayMode::rotate, PortraitDisplayMode::manual,
                                       PortraitDisplayMode::smart};

} // namespace

class TestWindowFitting : public QObject {
    Q_OBJECT

private slots:
    void contentSize_data();
    void contentSize();
    void laptopScreenHoldsThePortraitColumn();
    void everyScreenHoldsTheWindow_data();
    void everyScreenHoldsTheWindow();
    void minimumGivesWayToTheScreen();
    void sidebarWidensANarrowWindow_data();
    void sidebarWidensANarrowWindow();
};

// The content the picture asks for, on a screen that holds it or one that does not.
void TestWindowFitting::contentSize_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<PortraitDisplayMode>("mode");
    QTest::addColumn<QSizeF>("content"); // the content's size now; empty: not yet laid out
    QTest::addColumn<QRect>("area");     // the screen's usable area; empty: not known
    QTest::addColumn<QSizeF>("fitted");  // empty: the window stays as it is

    const QRect unknown;
    const QRect fullHD(0, 0, 1920, 1080);
    const QSizeF at1000(1000, 500);
    QTest::newRow("16:9 normal at 1000")
        << 16.0 / 9 << PortraitDisplayMode::normal << at1000 << unknown << QSizeF(1000, 596.5);
    QTest::newRow("16:9 fill at 1000")
        << 16.0 / 9 << PortraitDisplayMode::fill << at1000 << unknown << QSizeF(1000, 1000 / 0.5625 + 34);
    QTest::newRow("smart at 400 raised to 520") << 16.0 / 9 << PortraitDisplayMode::smart << QSizeF(400, 300)
                                                << unknown << QSizeF(520, 520 / 0.5625 + 34);
    QTest::newRow("520 itself") << 2.0 << PortraitDisplayMode::normal << QSizeF(520, 400) << unknown
                                << QSizeF(520, 360);
    QTest::newRow("very wide raised to 360")
        << 4.0 << PortraitDisplayMode::normal << QSizeF(600, 400) << unknown << QSizeF(600, 360);
    QTest::newRow("not laid out") << 1.0 << PortraitDisplayMode::normal << QSizeF() << unknown
                                  << QSizeF(700, 734);
    QTest::newRow("audio file keeps the size")
        << 0.0 << PortraitDisplayMode::normal << at1000 << fullHD << at1000;
    QTest::newRow("negative ratio") << -1.0 << PortraitDisplayMode::rotate << at1000 << fullHD << at1000;
    QTest::newRow("NaN ratio") << std::nan("") << PortraitDisplayMode::normal << at1000 << fullHD << at1000;
    QTest::newRow("infinite ratio, normal") << std::numeric_limits<double>::infinity()
                                            << PortraitDisplayMode::normal << at1000 << unknown << QSizeF();
    QTest::newRow("infinite ratio, portrait column")
        << std::numeric_limits<double>::infinity() << PortraitDisplayMode::manual << at1000 << unknown
        << QSizeF(1000, 1000 / 0.5625 + 34);
    QTest::newRow("tiny ratio") << 1e-320 << PortraitDisplayMode::normal << at1000 << unknown << QSizeF();

    // 1918 × 1025 of content under a 1920 × 1080 screen's frame and menu bar.
    QTest::newRow("fill at 800, too high") << 16.0 / 9 << PortraitDisplayMode::fill << QSizeF(800, 450)
                                           << fullHD << QSizeF(557, 557 / 0.5625 + 34);
    QTest::newRow("portrait video, normal") << 9.0 / 16 << PortraitDisplayMode::normal << QSizeF(700, 430)
                                            << fullHD << QSizeF(557, 557 / 0.5625 + 34);
    QTest::newRow("very wide, too wide")
        << 4.0 << PortraitDisplayMode::normal << QSizeF(2400, 700) << fullHD << QSizeF(1918, 1918 / 4.0 + 34);
    QTest::newRow("fitting size untouched")
        << 16.0 / 9 << PortraitDisplayMode::normal << at1000 << fullHD << QSizeF(1000, 596.5);
    // The column cannot be 520 wide within the height: the height gives way, the column stands in a
    // wider picture area.
    QTest::newRow("low screen, column letterboxed")
        << 16.0 / 9 << PortraitDisplayMode::rotate << QSizeF(700, 430) << QRect(0, 0, 1920, 600)
        << QSizeF(520, 600 - 29 - 26);
    QTest::newRow("audio file larger than the screen")
        << 0.0 << PortraitDisplayMode::normal << QSizeF(2400, 1400) << fullHD << QSizeF(1918, 1025);
}

void TestWindowFitting::contentSize()
{
    QFETCH(double, ratio);
    QFETCH(PortraitDisplayMode, mode);
    QFETCH(QSizeF, content);
    QFETCH(QRect, area);
    QFETCH(QSizeF, fitted);

    const WindowFitting::Geometry result = WindowFitting::fit(input(area, ratio, mode, content));
    QCOMPARE(result.changes, !fitted.isEmpty());
    if (!result.changes)
        return;
    QVERIFY2(near(result.contentSize.width(), fitted.width()) &&
                 near(result.contentSize.height(), fitted.height()),
             qPrintable(describe(result)));
    QCOMPARE(result.windowGeometry.size(),
             QSize(int(std::lround(fitted.width())), int(std::lround(fitted.height() + menuBar))));
    // Without a picture the user resizes freely.
    if (!(ratio > 0))
        QVERIFY(result.hints.aspect.isEmpty());
}

// A 720 × 1280 video, or Portrait Fill for any video, on a 1366 × 768 laptop screen: the window keeps
// its 520 minimum width and takes the screen's whole height, never more; the column is letterboxed.
void TestWindowFitting::laptopScreenHoldsThePortraitColumn()
{
    const QRect laptop(0, 0, 1366, 768);
    for (const auto &[ratio, mode] : {std::pair(720.0 / 1280, PortraitDisplayMode::normal),
                                      std::pair(16.0 / 9, PortraitDisplayMode::fill)}) {
        const WindowFitting::Geometry fitted =
            WindowFitting::fit(input(laptop, ratio, mode, QSizeF(700, 430)));
        QCOMPARE(fitted.windowGeometry, QRect(41, 24, 520, 768 - 29));
        QVERIFY(laptop.contains(fitted.windowGeometry.marginsAdded(frame)));
    }
    // With the sidebar: 780 wide, the screen's height, and freely resizable, since no other size of
    // that proportion lies between the minimum and the screen.
    const WindowFitting::Geometry beside =
        WindowFitting::fit(input(laptop, 16.0 / 9, PortraitDisplayMode::fill, QSizeF(780, 430), true));
    QCOMPARE(beside.windowGeometry.size(), QSize(780, 768 - 29));
    QVERIFY(beside.hints.aspect.isEmpty());
    QCOMPARE(beside.hints.minimumSize, QSize(780, 360 + 26));
}

// Every screen from 1024 × 600 to 3840 × 2160, every mode, every shape of picture, with and without
// the sidebar, from a window laid out or not, and one that comes from a larger screen: the window's
// frame lies on the screen's usable area, the content keeps its minimum (as far as the screen holds
// it), the picture keeps its proportion unless a minimum or the screen stops it, the user can still
// resize the window, and fitting the fitted window again changes nothing.
void TestWindowFitting::everyScreenHoldsTheWindow_data()
{
    QTest::addColumn<WindowFitting::Input>("in");
    const QList<std::pair<const char *, double>> shapes{{"none", 0}, {"16:9", 16.0 / 9}, {"4:3", 4.0 / 3},
                                                        {"1:1", 1},  {"9:16", 9.0 / 16}, {"2.39:1", 2.39},
                                                        {"4:1", 4}};
    const QList<std::pair<const char *, QSizeF>> contents{
        {"new", QSizeF()}, {"700", QSizeF(700, 430)}, {"from a larger screen", QSizeF(2400, 1300)}};
    for (const QSize &screen : screens) {
        // A panel along the top takes 32 of every other screen.
        const QRect area = (screen.width() / 100) % 2 ? QRect(QPoint(0, 32), screen - QSize(0, 32))
                                                      : QRect(QPoint(0, 0), screen);
        for (const PortraitDisplayMode mode : modes) {
            for (const auto &[shapeName, ratio] : shapes) {
                for (const auto &[contentName, content] : contents) {
                    for (const bool sidebar : {false, true}) {
                        WindowFitting::Input in = input(area, ratio, mode, content, sidebar);
                        if (!content.isEmpty() && content.width() > 2000)
                            in.framePosition = QPoint(3000, 1800);
                        QTest::addRow("%dx%d %s %s %s%s", screen.width(), screen.height(),
                                      QMetaEnum::fromType<PortraitDisplayMode>().valueToKey(int(mode)),
                                      shapeName, contentName, sidebar ? " sidebar" : "")
                            << in;
                    }
                }
            }
        }
    }
}

void TestWindowFitting::everyScreenHoldsTheWindow()
{
    QFETCH(WindowFitting::Input, in);
    const WindowFitting::Geometry fitted = WindowFitting::fit(in);
    QVERIFY(fitted.changes);
    const QString what = describe(fitted);

    QVERIFY2(in.availableArea.contains(fitted.windowGeometry.marginsAdded(in.frameMargins)),
             qPrintable(what));

    const QSizeF available = WindowFitting::availableContentSize(in);
    const QSizeF minimum = QSizeF(in.sidebarShown ? 780 : 520, 360).boundedTo(available);
    const QSizeF content = fitted.contentSize;
    QVERIFY2(content.width() >= minimum.width() - 1e-9 && content.height() >= minimum.height() - 1e-9,
             qPrintable(what));

    if (in.videoAspectRatio > 0) {
        const double shape = in.mode == PortraitDisplayMode::normal ? in.videoAspectRatio : 9.0 / 16;
        const bool keepsShape = std::abs(content.width() - (content.height() - 34) * shape) < 1e-6;
        // Otherwise a minimum stopped one side: the height (a wide picture, cut at the sides in
        // `normal`) or the width (a column letterboxed, as high as the screen lets it be).
        const bool heightAtMinimum = near(content.height(), minimum.height());
        const bool widthAtMinimum =
            near(content.width(), minimum.width()) && near(content.height(), available.height());
        QVERIFY2(keepsShape || heightAtMinimum || widthAtMinimum, qPrintable(what));
        // Where the screen holds the picture's size at the width the window has, that is the size.
        const double width =
            std::max(in.contentSize.isEmpty() ? 700 : in.contentSize.width(), minimum.width());
        const double height = std::max(width / shape + 34, minimum.height());
        if (width <= available.width() && height <= available.height())
            QVERIFY2(near(content.width(), width) && near(content.height(), height), qPrintable(what));
    }

    // The user can resize it: freely, or keeping the proportion between two different sizes.
    const WindowFitting::ResizeHints &hints = fitted.hints;
    const QSize size = fitted.windowGeometry.size();
    const QSize qtMinimum(int(std::ceil(minimum.width())), int(std::ceil(minimum.height() + menuBar)));
    if (hints.aspect.isEmpty()) {
        QCOMPARE(hints.minimumSize, qtMinimum);
    } else {
        QVERIFY2(hints.minimumSize.width() >= qtMinimum.width() &&
                     hints.minimumSize.height() >= qtMinimum.height(),
                 qPrintable(what));
        QCOMPARE(hints.aspect, size);
        QVERIFY2(!hints.maximumSize.isEmpty(), qPrintable(what));
        QVERIFY2(hints.minimumSize.width() < hints.maximumSize.width() &&
                     hints.minimumSize.height() < hints.maximumSize.height(),
                 qPrintable(what));
        QVERIFY2(hints.minimumSize.width() <= size.width() && size.width() <= hints.maximumSize.width() &&
                     hints.minimumSize.height() <= size.height() &&
                     size.height() <= hints.maximumSize.height(),
                 qPrintable(what));
        const QSize onScreen = in.availableArea.size().shrunkBy(in.frameMargins);
        QVERIFY2(hints.maximumSize.width() <= onScreen.width() &&
                     hints.maximumSize.height() <= onScreen.height(),
                 qPrintable(what));
    }

    // Fitted again as it now is, it stays.
    WindowFitting::Input again = in;
    again.contentSize = QSizeF(size.width(), size.height() - in.menuBarHeight);
    again.framePosition = fitted.windowGeometry.topLeft() - QPoint(frame.left(), frame.top());
    const WindowFitting::Geometry refitted = WindowFitting::fit(again);
    QVERIFY2(refitted.windowGeometry == fitted.windowGeometry,
             qPrintable(describe(refitted) + u" after "_s + what));
}

// The minimum and the first size give way on a screen too small for them.
void TestWindowFitting::minimumGivesWayToTheScreen()
{
    WindowFitting::Input in = input(QRect(0, 0, 640, 400), 16.0 / 9, PortraitDisplayMode::normal, {}, true);
    QCOMPARE(WindowFitting::minimumWindowSize(in), QSize(638, 400 - 29));
    QCOMPARE(WindowFitting::initialWindowSize(in), QSize(638, 400 - 29));
    in.availableArea = QRect(0, 0, 1024, 600);
    QCOMPARE(WindowFitting::minimumWindowSize(in), QSize(780, 360 + 26));
    QCOMPARE(WindowFitting::initialWindowSize(in), QSize(700, 430 + 26));
    in.availableArea = {};
    QCOMPARE(WindowFitting::minimumWindowSize(in), QSize(780, 360 + 26));
}

void TestWindowFitting::sidebarWidensANarrowWindow_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSizeF>("content");
    QTest::addColumn<QPoint>("framePosition");
    QTest::addColumn<QRect>("widened"); // Qt's window geometry; empty: stays

    const QRect fullHD(0, 0, 1920, 1080);
    QTest::newRow("700 x 400 becomes 780 x 430")
        << fullHD << QSizeF(700, 400) << QPoint(100, 100) << QRect(101, 124, 780, 430 + 26);
    QTest::newRow("a higher window keeps its height")
        << fullHD << QSizeF(520, 900) << QPoint(100, 100) << QRect(101, 124, 780, 900 + 26);
    QTest::newRow("800 wide stays") << fullHD << QSizeF(800, 400) << QPoint(100, 100) << QRect();
    // Near the right edge the wider window moves left, onto the screen.
    QTest::newRow("at the right edge") << QRect(0, 0, 1366, 768) << QSizeF(520, 743 - 26) << QPoint(840, 0)
                                       << QRect(1366 - 1 - 780, 24, 780, 768 - 29);
    QTest::newRow("a screen narrower than 780")
        << QRect(0, 0, 700, 500) << QSizeF(520, 300) << QPoint(0, 0) << QRect(1, 24, 698, 430 + 26);
}

void TestWindowFitting::sidebarWidensANarrowWindow()
{
    QFETCH(QRect, area);
    QFETCH(QSizeF, content);
    QFETCH(QPoint, framePosition);
    QFETCH(QRect, widened);

    WindowFitting::Input in = input(area, 0, PortraitDisplayMode::normal, content, true);
    in.framePosition = framePosition;
    QCOMPARE(WindowFitting::sidebarOpenedGeometry(in), widened);
}

QTEST_GUILESS_MAIN(TestWindowFitting)
#include "tst_windowfitting.moc"
