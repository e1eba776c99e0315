/*
 * Checks the pure layout functions that place a video picture in a view, without a window or a
 * player. Each test takes its rows from a data function: inputs go through playerFrameGeometry or
 * the mpv placement pair, and the results are compared with figures worked out by hand. Rectangles
 * with fractional coordinates go through a tolerant comparison, while whole-pixel areas and mode
 * texts must match exactly. The tests share no state, so their order does not matter.
 */
#include "playerframegeometry.h"
#include "portraitdisplaymode.h"

#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// QTest pairs the slots by name: the one ending in _data fills a table, then its partner runs once
// for each row. Renaming only one of the two breaks the pair, and QFETCH then finds no data.
class TestPlayerFrameGeometry : public QObject {
    Q_OBJECT

private slots:
    void modeTexts_data();
    void modeTexts();
    void unknownTextsGiveNoMode_data();
    void unknownTextsGiveNoMode();
    void geometry_data();
    void geometry();
    void panMovesOnlyWideReframedPictures_data();
    void panMovesOnlyWideReframedPictures();
    void placementAreaIsTheRoundedArea_data();
    void placementAreaIsTheRoundedArea();
};

void TestPlayerFrameGeometry::modeTexts_data()
{
    QTest::addColumn<PortraitDisplayMode>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("normal") << PortraitDisplayMode::normal << u"Normal"_s;
    QTest::newRow("fill") << PortraitDisplayMode::fill << u"Portrait Fill"_s;
    QTest::newRow("rotate") << PortraitDisplayMode::rotate << u"Portrait Rotate 90°"_s;
    QTest::newRow("manual") << PortraitDisplayMode::manual << u"Manual Reframe"_s;
    QTest::newRow("smart") << PortraitDisplayMode::smart << u"Smart Reframe"_s;
}

// Checks the text in both directions, so a mode written as text reads back as the same mode. The
// row's tag also picks the expected index in allPortraitDisplayModes; a tag without a branch of
// its own ends at index 4, so a new row needs a new branch.
void TestPlayerFrameGeometry::modeTexts()
{
    QFETCH(PortraitDisplayMode, mode);
    QFETCH(QString, text);
    QCOMPARE(rawValue(mode), text);
    QCOMPARE(portraitDisplayModeFromRawValue(text), std::optional(mode));
    // The menu lists the modes in the order of the table.
    QCOMPARE(allPortraitDisplayModes[size_t(QTest::currentDataTag() == "normal"_L1   ? 0
                                            : QTest::currentDataTag() == "fill"_L1   ? 1
                                            : QTest::currentDataTag() == "rotate"_L1 ? 2
                                            : QTest::currentDataTag() == "manual"_L1 ? 3
                                                                                     : 4)],
             mode);
}

// Near misses of the real texts: the match is exact in case, blanks and the degree sign, and the
// enumerator's own name "fill" is not accepted for "Portrait Fill".
void TestPlayerFrameGeometry::unknownTextsGiveNoMode_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("lower case") << u"normal"_s;
    QTest::newRow("case name") << u"fill"_s;
    QTest::newRow("trailing blank") << u"Smart Reframe "_s;
    QTest::newRow("plain 90") << u"Portrait Rotate 90"_s;
}

void TestPlayerFrameGeometry::unknownTextsGiveNoMode()
{
    QFETCH(QString, text);
    QCOMPARE(portraitDisplayModeFromRawValue(text), std::nullopt);
}

// Relative tolerance with a floor of 1, so values near 0 are compared absolutely: 0 and 1e-12
// match, while at 1000 the allowed gap is 1e-6. NaN equals nothing here, because its comparison is
// false.
static bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::max(std::abs(a), std::abs(b)));
}

static bool fuzzyEqual(const QRectF &a, const QRectF &b)
{
    return fuzzyEqual(a.x(), b.x()) && fuzzyEqual(a.y(), b.y()) && fuzzyEqual(a.width(), b.width()) &&
           fuzzyEqual(a.height(), b.height());
}

// The crop is in view coordinates, the player rectangle in those of the crop. Columns of type
// double need literals such as 0.0, since QTest rejects a streamed int.
void TestPlayerFrameGeometry::geometry_data()
{
    QTest::addColumn<PortraitDisplayMode>("mode");
    QTest::addColumn<QSizeF>("viewSize");
    QTest::addColumn<QSizeF>("pictureSize");
    QTest::addColumn<double>("pan");
    QTest::addColumn<QRectF>("crop");
    QTest::addColumn<bool>("clips");
    QTest::addColumn<QRectF>("player");
    QTest::addColumn<double>("rotation");

    const QSizeF view(1600, 900);
    const QSizeF landscape(1920, 1080);
    const QSizeF portrait(1080, 1920);
    // The 9:16 column at full view height: 900 × 9 / 16 = 506.25 wide, centred at (1600 − 506.25)
    // / 2 = 546.875.
    const QRectF column(546.875, 0, 506.25, 900);
    // The column enlarged by 1.13 about its centre, in its own coordinates: each side gains 6.5 %,
    // so x = −506.25 × 0.065 = −32.90625 and y = −900 × 0.065 = −58.5.
    const QRectF zoomedColumn(-32.90625, -58.5, 572.0625, 1017);
    using M = PortraitDisplayMode;

    QTest::newRow("normal fills the view, unclipped")
        << M::normal << view << landscape << 0.0 << QRectF(0, 0, 1600, 900) << false
        << QRectF(0, 0, 1600, 900) << 0.0;
    QTest::newRow("normal ignores pan and picture")
        << M::normal << view << portrait << 1.0 << QRectF(0, 0, 1600, 900) << false << QRectF(0, 0, 1600, 900)
        << 0.0;
    QTest::newRow("fill zooms the column")
        << M::fill << view << landscape << 0.0 << column << true << zoomedColumn << 0.0;
    QTest::newRow("fill ignores the picture")
        << M::fill << view << QSizeF() << 0.0 << column << true << zoomedColumn << 0.0;
    // The rectangle is the one before the turn: 900 × 506.25 about the column's centre (253.125,
    // 450). Turned by 90° about that centre, it covers the 506.25 × 900 column exactly.
    QTest::newRow("rotate: column on its side, quarter turn, no zoom")
        << M::rotate << view << landscape << 0.0 << column << true
        << QRectF(253.125 - 450, 450 - 253.125, 900, 506.25) << 90.0;
    // Scaled to the column's height, the picture is 1600 wide and overhangs by 1600 − 506.25 =
    // 1093.75. Pan 0 hides half of that on each side, x = −546.875, and the zoom takes off another
    // 1600 × 0.065 = 104.
    QTest::newRow("manual wide pan 0") << M::manual << view << landscape << 0.0 << column << true
                                       << QRectF(-650.875, -58.5, 1808, 1017) << 0.0;
    // First-pass x is 0 at pan +1 and −1093.75 at pan −1; the zoom moves it by 104.
    QTest::newRow("manual wide pan +1")
        << M::manual << view << landscape << 1.0 << column << true << QRectF(-104, -58.5, 1808, 1017) << 0.0;
    QTest::newRow("manual wide pan -1") << M::manual << view << landscape << -1.0 << column << true
                                        << QRectF(-1093.75 - 104, -58.5, 1808, 1017) << 0.0;
    QTest::newRow("smart behaves as manual") << M::smart << view << landscape << 0.0 << column << true
                                             << QRectF(-650.875, -58.5, 1808, 1017) << 0.0;
    // 1080 × 1920 is exactly 9:16, so nothing overhangs and even pan +1 leaves the picture where
    // fill puts it.
    QTest::newRow("manual portrait picture equals the column")
        << M::manual << view << portrait << 1.0 << column << true << zoomedColumn << 0.0;
    // A default QSizeF is −1 × −1, not 0 × 0, so the fallback has to cover negative sizes as well
    // as the zero height in the next row.
    QTest::newRow("manual without a picture size falls back to the column")
        << M::manual << view << QSizeF() << -1.0 << column << true << zoomedColumn << 0.0;
    QTest::newRow("manual zero-height picture")
        << M::manual << view << QSizeF(1920, 0) << 0.0 << column << true << zoomedColumn << 0.0;
    // A 1:2 picture in the 9:16 column: scaled height 1012.5, centred.
    QTest::newRow("manual tall picture is centred vertically")
        << M::manual << view << QSizeF(500, 1000) << 1.0 << column << true
        << QRectF(-32.90625, -56.25 - 1012.5 * 0.065, 572.0625, 1012.5 * 1.13) << 0.0;
    // A sliver of a picture: the aspect floor of 0.01 keeps the height finite.
    QTest::newRow("manual tiny aspect")
        << M::manual << view << QSizeF(1, 1000) << 0.0 << column << true
        << QRectF(-32.90625, -(50625 - 900) * 0.5 - 50625 * 0.065, 572.0625, 50625 * 1.13) << 0.0;
    // Narrower than the column: the column sticks out on both sides (the view clips it).
    QTest::newRow("view narrower than the column")
        << M::fill << QSizeF(200, 900) << landscape << 0.0 << QRectF(-153.125, 0, 506.25, 900) << true
        << zoomedColumn << 0.0;
    // Heights of a point or less: the crop aspect divides by 1, not by the height.
    QTest::newRow("height 1, wide picture")
        << M::manual << QSizeF(100, 1) << QSizeF(16, 9) << 0.0 << QRectF(49.71875, 0, 0.5625, 1) << true
        << QRectF((0.5625 - 16.0 / 9) / 2 - 16.0 / 9 * 0.065, -0.065, 16.0 / 9 * 1.13, 1.13) << 0.0;
    // c = 0.28125 / 1 while the true aspect would be 0.5625: a 0.4 picture is wider than c.
    QTest::newRow("height 0.5 uses a crop aspect of cw / 1")
        << M::manual << QSizeF(100, 0.5) << QSizeF(4, 10) << 0.0 << QRectF(49.859375, 0, 0.28125, 0.5) << true
        << QRectF(-0.013, -0.0325, 0.226, 0.565) << 0.0;
    // The column shrinks to zero width at the view's middle, x = 50. A division by the height that
    // gave NaN would fail the comparison.
    QTest::newRow("height 0") << M::fill << QSizeF(100, 0) << landscape << 0.0 << QRectF(50, 0, 0, 0) << true
                              << QRectF(0, 0, 0, 0) << 0.0;
}

void TestPlayerFrameGeometry::geometry()
{
    QFETCH(PortraitDisplayMode, mode);
    QFETCH(QSizeF, viewSize);
    QFETCH(QSizeF, pictureSize);
    QFETCH(double, pan);
    QFETCH(QRectF, crop);
    QFETCH(bool, clips);
    QFETCH(QRectF, player);
    QFETCH(double, rotation);

    const PlayerFrameGeometry geometry = playerFrameGeometry(mode, viewSize, pictureSize, pan);
    QVERIFY2(fuzzyEqual(geometry.cropRect, crop), qPrintable(QDebug::toString(geometry.cropRect)));
    QCOMPARE(geometry.cropClips, clips);
    QVERIFY2(fuzzyEqual(geometry.playerRect, player), qPrintable(QDebug::toString(geometry.playerRect)));
    QCOMPARE(geometry.playerRotationDegrees, rotation);
    // Needed besides the comparison above: for an infinite height both the difference and the
    // tolerance are infinite, so fuzzyEqual would accept it.
    QVERIFY(std::isfinite(geometry.playerRect.height()));
}

void TestPlayerFrameGeometry::panMovesOnlyWideReframedPictures_data()
{
    QTest::addColumn<PortraitDisplayMode>("mode");
    QTest::addColumn<QSizeF>("pictureSize");
    QTest::addColumn<bool>("panMoves");
    QTest::newRow("manual wide") << PortraitDisplayMode::manual << QSizeF(1920, 1080) << true;
    QTest::newRow("smart wide") << PortraitDisplayMode::smart << QSizeF(1920, 1080) << true;
    QTest::newRow("manual portrait") << PortraitDisplayMode::manual << QSizeF(1080, 1920) << false;
    QTest::newRow("manual unknown size") << PortraitDisplayMode::manual << QSizeF() << false;
    QTest::newRow("normal") << PortraitDisplayMode::normal << QSizeF(1920, 1080) << false;
    QTest::newRow("fill") << PortraitDisplayMode::fill << QSizeF(1920, 1080) << false;
    QTest::newRow("rotate") << PortraitDisplayMode::rotate << QSizeF(1920, 1080) << false;
}

void TestPlayerFrameGeometry::panMovesOnlyWideReframedPictures()
{
    QFETCH(PortraitDisplayMode, mode);
    QFETCH(QSizeF, pictureSize);
    QFETCH(bool, panMoves);
    const QSizeF view(1600, 900);
    // The names tell which edge of the picture shows, not where x lies: for the wide picture, left
    // is −104, centre −650.875 and right −1197.75, so left is the largest.
    const double left = playerFrameGeometry(mode, view, pictureSize, 1).playerRect.x();
    const double centre = playerFrameGeometry(mode, view, pictureSize, 0).playerRect.x();
    const double right = playerFrameGeometry(mode, view, pictureSize, -1).playerRect.x();
    if (!panMoves) {
        QCOMPARE(left, centre);
        QCOMPARE(right, centre);
        return;
    }
    // +1 puts the picture's left edge at the column's left edge (before the zoom), −1 its right edge at
    // the right one; 0 is halfway.
    QVERIFY(left > centre && centre > right);
    // Pan is linear: (−104 − 1197.75) / 2 = −650.875, the x at pan 0.
    QVERIFY(fuzzyEqual(centre, (left + right) / 2));
}

void TestPlayerFrameGeometry::placementAreaIsTheRoundedArea_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QRect>("expected");
    const QSize fullHd(1920, 1080);
    QTest::newRow("whole window") << fullHd << QRectF(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1080);
    // The 9:16 column of a 1920 × 1080 view: 607.5 px wide, from x = 656.25.
    QTest::newRow("column") << fullHd << QRectF(656.25, 0, 607.5, 1080) << QRect(656, 0, 608, 1080);
    QTest::newRow("above a bar, beside a sidebar")
        << QSize(1400, 820) << QRectF(0, 0, 1080.4, 771.6) << QRect(0, 0, 1080, 772);
    // 13.5 goes up to 14 and 7.49 down to 7; the far edges 613.7 and 409.19 land on 614 and 409,
    // which leaves 600 × 402.
    QTest::newRow("odd sizes, every margin")
        << QSize(701, 433) << QRectF(13.5, 7.49, 600.2, 401.7) << QRect(14, 7, 600, 402);
    // The area spans −30 … 670 by −10 … 390, so it is cut to the window on all four sides.
    QTest::newRow("beyond the window")
        << QSize(640, 360) << QRectF(-30, -10, 700, 400) << QRect(0, 0, 640, 360);
    // An empty area still reads back as 1 × 1, so a buffer of that size is never empty.
    QTest::newRow("empty keeps a pixel") << QSize(640, 360) << QRectF(100, 50, 0, 0) << QRect(100, 50, 1, 1);
}

void TestPlayerFrameGeometry::placementAreaIsTheRoundedArea()
{
    // The part of the window mpv draws in reads back as the area the placement was made for, to the
    // pixel: a picture converted into a buffer of that part's size lands where mpv would draw it.
    QFETCH(QSize, window);
    QFETCH(QRectF, area);
    QFETCH(QRect, expected);
    // The picture is 160 × 90 at the area's corner in every row and the expected values ignore it:
    // the area read back must not depend on the picture, even where it is larger than the area.
    const MpvPicturePlacement placement =
        mpvPicturePlacement(window, area, QRectF(area.topLeft(), QSizeF(160, 90)), QSizeF(1920, 1080), 0);
    QCOMPARE(mpvPlacementArea(placement, window), expected);
}

// Runs with a QCoreApplication only, so no display is needed; a test that opens a window would
// need another main.
QTEST_GUILESS_MAIN(TestPlayerFrameGeometry)
#include "tst_playerframegeometry.moc"
