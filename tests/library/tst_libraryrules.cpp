// The library's pure rules: where a kept window opens on the screens there are now, and which
// stopping points are worth resuming.

#include "resumepositions.h"
#include "windowplacement.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

using OptionalRect = std::optional<QRect>;
using OptionalSeconds = std::optional<double>;

// Drives two functions from tables: placedWindowGeometry, which fits a kept rectangle to a list of
// screens, and ResumePositions::resumablePosition, which keeps or refuses a stopping point. Both
// answer with an optional, so a row expecting an empty one means that there is no placement or
// nothing to resume. The rows sit on and beside the limits, which makes them the place to look
// before changing a threshold.
class LibraryRulesTest : public QObject {
    Q_OBJECT

private slots:
    void windowPlacement_data()
    {
        QTest::addColumn<QRect>("kept");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<OptionalRect>("expected");
        const QRect left(0, 0, 1920, 1080);
        const QRect right(1920, 0, 1280, 1024);
        QTest::newRow("inside a screen")
            << QRect(100, 80, 900, 560) << QList{left, right} << OptionalRect(QRect(100, 80, 900, 560));
        QTest::newRow("on the second screen")
            << QRect(2000, 100, 800, 500) << QList{left, right} << OptionalRect(QRect(2000, 100, 800, 500));
        // The size is kept and the window moves left until it fits: 1920 - 800 gives x = 1120,
        // while y = 100 already fits.
        QTest::newRow("that screen is gone")
            << QRect(2000, 100, 800, 500) << QList{left} << OptionalRect(QRect(1120, 100, 800, 500));
        // The size is cut to the screen's 1280x1024 before placing, so the window ends up covering
        // that screen exactly.
        QTest::newRow("larger than the screen")
            << QRect(-50, -20, 2500, 1400) << QList{right} << OptionalRect(QRect(1920, 0, 1280, 1024));
        // The bottom edge would be at 1330, so y moves up to 1080 - 430 = 650.
        QTest::newRow("half off the bottom")
            << QRect(300, 900, 700, 430) << QList{left} << OptionalRect(QRect(300, 650, 700, 430));
        // Of the 700 columns from x = 1800, 120 lie on the left screen and 580 on the right, so
        // the right one is chosen and x moves to 1920.
        QTest::newRow("mostly on the right one")
            << QRect(1800, 50, 700, 400) << QList{left, right} << OptionalRect(QRect(1920, 50, 700, 400));
        QTest::newRow("no screens") << QRect(0, 0, 700, 430) << QList<QRect>{} << OptionalRect();
    }

    void windowPlacement()
    {
        QFETCH(QRect, kept);
        QFETCH(QList<QRect>, screens);
        QFETCH(OptionalRect, expected);
        QCOMPARE(placedWindowGeometry(kept, screens), expected);
    }

    void resumablePosition_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("isLive");
        QTest::addColumn<OptionalSeconds>("expected");
        QTest::newRow("mid film") << 754.0 << 5400.0 << false << OptionalSeconds(754.0);
        QTest::newRow("in the first 10 s") << 9.5 << 5400.0 << false << OptionalSeconds();
        // The lower limit is inclusive: 10.0 is kept where 9.5 is not.
        QTest::newRow("at 10 s") << 10.0 << 5400.0 << false << OptionalSeconds(10.0);
        QTest::newRow("in the last 5 %") << 5200.0 << 5400.0 << false << OptionalSeconds();
        // 95 % of 5400 is exactly 5130, so the upper limit itself can still be resumed.
        QTest::newRow("just before the last 5 %") << 5130.0 << 5400.0 << false << OptionalSeconds(5130.0);
        QTest::newRow("five minutes long") << 100.0 << 300.0 << false << OptionalSeconds();
        QTest::newRow("just over five minutes") << 100.0 << 301.0 << false << OptionalSeconds(100.0);
        QTest::newRow("live") << 754.0 << 5400.0 << true << OptionalSeconds();
        // Comparisons with NaN are false, so a rule written as a plain "too short" test would let
        // this row through.
        QTest::newRow("unknown length")
            << 754.0 << std::numeric_limits<double>::quiet_NaN() << false << OptionalSeconds();
    }

    void resumablePosition()
    {
        QFETCH(double, seconds);
        QFETCH(double, duration);
        QFETCH(bool, isLive);
        QFETCH(OptionalSeconds, expected);
        QCOMPARE(ResumePositions::resumablePosition(seconds, duration, isLive), expected);
    }
};

QTEST_GUILESS_MAIN(LibraryRulesTest)
#include "tst_libraryrules.moc"
