/*
 * Checks the arithmetic that turns a window, and an area inside it, into the display to record,
 * the rectangle to take from it and the pixel size of the result. Qt Test runs a `_data` slot
 * first to fill a table, then the slot of the same name once for each row, which fetches the
 * columns by name. A column's name and type must therefore agree in both slots. Expected values
 * are worked out by hand, and no window or screen is opened.
 */
#include "capturegeometry.h"

#include <QTest>

// Which display, which part of it and how many pixels a recording takes.
class TestCaptureGeometry : public QObject {
    Q_OBJECT

private slots:
    void outputDimensions_data();
    void outputDimensions();
    void sourceRect_data();
    void sourceRect();
    void displayChoice_data();
    void displayChoice();
};

// At normal quality, points times scale are rounded, then lowered to an even number, with 2 as the
// smallest side: 333.3 × 200.7 gives 333 × 201, then 332 × 200.
void TestCaptureGeometry::outputDimensions_data()
{
    QTest::addColumn<QSizeF>("points");
    QTest::addColumn<double>("scale");
    QTest::addColumn<PlayerRecordingQuality>("quality");
    QTest::addColumn<QSize>("pixels");
    const auto normal = PlayerRecordingQuality::normal;
    const auto hd = PlayerRecordingQuality::hd;
    QTest::newRow("normal keeps native pixels") << QSizeF(640, 360) << 2.0 << normal << QSize(1280, 720);
    QTest::newRow("normal rounds, then drops the odd unit")
        << QSizeF(333.3, 200.7) << 1.0 << normal << QSize(332, 200);
    QTest::newRow("normal rounds halves up") << QSizeF(401.25, 300.5) << 2.0 << normal << QSize(802, 600);
    QTest::newRow("normal never below 2") << QSizeF(0.4, 1.2) << 1.0 << normal << QSize(2, 2);
    // HD keeps the area's shape and scales by the smaller ratio to the box: 1000 × 500 takes
    // min(1920 / 1000, 1080 / 500) = 1.92, so 1920 × 960.
    QTest::newRow("hd shrinks to the wide box") << QSizeF(640, 360) << 2.0 << hd << QSize(1920, 1080);
    QTest::newRow("hd tall area takes the tall box") << QSizeF(360, 640) << 1.0 << hd << QSize(1080, 1920);
    QTest::newRow("hd wide area touches the box's width")
        << QSizeF(1000, 500) << 1.0 << hd << QSize(1920, 960);
    QTest::newRow("hd square takes the wide box") << QSizeF(500, 500) << 1.0 << hd << QSize(1080, 1080);
    QTest::newRow("hd enlarges small areas, whatever the scale")
        << QSizeF(320, 180) << 3.0 << hd << QSize(1920, 1080);
}

void TestCaptureGeometry::outputDimensions()
{
    QFETCH(QSizeF, points);
    QFETCH(double, scale);
    QFETCH(PlayerRecordingQuality, quality);
    QFETCH(QSize, pixels);
    // The leading `::` is needed: inside the class the plain name finds this slot, which hides the
    // free function.
    QCOMPARE(::outputDimensions(points, scale, quality), pixels);
}

void TestCaptureGeometry::sourceRect_data()
{
    QTest::addColumn<QRectF>("window");
    QTest::addColumn<QRectF>("display");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QRectF>("expected"); // null: invalid capture area
    QTest::addColumn<QRect>("inWindow");  // the expected rectangle back in window pixels, at scale 2
    const QRectF fullHD(0, 0, 1920, 1080);
    // The area 640 × 360 at 100 points from the window's left and 410 from its bottom (y upward), in
    // a 1280 × 800 window at (200, 100): 390 from its top, so 490 from the display's top.
    QTest::newRow("inside the display") << QRectF(200, 100, 1280, 800) << fullHD << QRectF(100, 390, 640, 360)
                                        << QRectF(300, 490, 640, 360) << QRect(200, 780, 1280, 720);
    // The result is relative to the display: 2000 + 0 - 1920 = 80 across and 100 + 40 - 0 = 140
    // down.
    QTest::newRow("on a second display, in its own points")
        << QRectF(2000, 100, 800, 600) << QRectF(1920, 0, 1920, 1080) << QRectF(0, 40, 800, 500)
        << QRectF(80, 140, 800, 500) << QRect(0, 80, 1600, 1000);
    QTest::newRow("clipped at the display's right edge")
        << QRectF(1600, 100, 800, 600) << fullHD << QRectF(0, 0, 800, 600) << QRectF(1600, 100, 320, 600)
        << QRect(0, 0, 640, 1200);
    // The 50 points above the display are lost, so the part starts 50 points down the window, 100
    // pixels at scale 2.
    QTest::newRow("clipped above the display")
        << QRectF(100, -50, 800, 600) << fullHD << QRectF(0, 0, 800, 600) << QRectF(100, 0, 800, 550)
        << QRect(0, 100, 1600, 1100);
    // The limit is exclusive: 1920 - 1912 leaves 8 points and is refused, while the next row
    // leaves 8.5 and passes.
    QTest::newRow("exactly 8 points visible is too small")
        << QRectF(1912, 100, 800, 600) << fullHD << QRectF(0, 0, 800, 600) << QRectF() << QRect();
    QTest::newRow("8.5 points visible is recorded")
        << QRectF(1911.5, 100, 800, 600) << fullHD << QRectF(0, 0, 800, 600) << QRectF(1911.5, 100, 8.5, 600)
        << QRect(0, 0, 17, 1200);
    QTest::newRow("8 points high is too small")
        << QRectF(100, 100, 800, 600) << fullHD << QRectF(0, 0, 800, 8) << QRectF() << QRect();
    QTest::newRow("entirely off the display")
        << QRectF(3000, 100, 800, 600) << fullHD << QRectF(0, 0, 800, 600) << QRectF() << QRect();
}

void TestCaptureGeometry::sourceRect()
{
    QFETCH(QRectF, window);
    QFETCH(QRectF, display);
    QFETCH(QRectF, area);
    QFETCH(QRectF, expected);
    QFETCH(QRect, inWindow);
    // No result is turned into a null rectangle, which is how the table marks a refused area.
    QCOMPARE(captureSourceRect(window, display, area).value_or(QRectF()), expected);
    // The capture finds the same part of the window again, in its pixels.
    if (!expected.isNull())
        QCOMPARE(captureAreaInWindow(expected, display, window, 2), inWindow);
}

void TestCaptureGeometry::displayChoice_data()
{
    QTest::addColumn<QRectF>("window");
    QTest::addColumn<QList<QRectF>>("displays");
    QTest::addColumn<int>("chosen"); // -1: none
    const QList<QRectF> sideBySide{QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1920, 1080)};
    // The larger overlap wins: x from 1800 to 2600 puts 120 points on the first display and 680 on
    // the second.
    QTest::newRow("mostly on the second") << QRectF(1800, 100, 800, 600) << sideBySide << 1;
    QTest::newRow("mostly on the first") << QRectF(1500, 100, 800, 600) << sideBySide << 0;
    // From 1520 to 2320 both displays get 400 points, so a later display must be strictly better
    // to replace an earlier one.
    QTest::newRow("equal halves: the first listed") << QRectF(1520, 100, 800, 600) << sideBySide << 0;
    QTest::newRow("on no display") << QRectF(5000, 100, 800, 600) << sideBySide << -1;
    QTest::newRow("no displays") << QRectF(0, 0, 800, 600) << QList<QRectF>{} << -1;
}

void TestCaptureGeometry::displayChoice()
{
    QFETCH(QRectF, window);
    QFETCH(QList<QRectF>, displays);
    QFETCH(int, chosen);
    QCOMPARE(displayShowingWindow(window, displays).value_or(-1), chosen);
}

QTEST_APPLESS_MAIN(TestCaptureGeometry)
#include "tst_capturegeometry.moc"
