/*
 * Checks the rules a popup menu follows without opening one: which row the keys move to, which row
 * typed letters find, which rows can be triggered, and where the menu is placed on the screen. The
 * keyboard tests fill a fresh model with the same eight lines from filterLines, so the row numbers
 * in the tables refer to one fixed layout. The model does not keep the highlighted row: the caller
 * passes it in, with -1 for none, and gets the new row back.
 */
#include "menulistmodel.h"
#include "popupmenuwindow.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// "none", a separator, then the values: the shape of the filter menus.
std::vector<MenuListItem> filterLines(const QStringList &values)
{
    // Row 0 is the checked line and row 1 the separator, so the values start at row 2.
    std::vector<MenuListItem> items{{u"Countries"_s, u"checkmark"_s, false, true}, {{}, {}, true, false}};
    for (const QString &value : values)
        items.push_back({value, u"tv"_s});
    return items;
}

// Three names share "United " and all but two start with U, so single letters, repeated letters
// and longer prefixes lead to different rows: Canada is 2, the three United ones 4 to 6, Uruguay
// 7.
const QStringList countries = {u"Canada"_s,         u"Spain"_s,         u"United Arab Emirates"_s,
                               u"United Kingdom"_s, u"United States"_s, u"Uruguay"_s};

} // namespace

// The keyboard rules of a popup menu and where it opens on the screen.
class TestMenuListModel : public QObject {
    Q_OBJECT

private slots:
    void stepping_data();
    void stepping();
    void typeAhead_data();
    void typeAhead();
    void triggerOnlyItems();
    void geometry_data();
    void geometry();
};

void TestMenuListModel::stepping_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("to");
    // Rows: 0 "Countries", 1 separator, 2..7 the countries.
    QTest::newRow("nothing highlighted, down") << -1 << 1 << 0;
    QTest::newRow("nothing highlighted, up") << -1 << -1 << 7;
    QTest::newRow("down over the separator") << 0 << 1 << 2;
    QTest::newRow("up over the separator") << 2 << -1 << 0;
    QTest::newRow("down from the last wraps") << 7 << 1 << 0;
    QTest::newRow("up from the first wraps") << 0 << -1 << 7;
    // A single step wraps round, but a longer one stops at the edge: ten steps from row 4 end at
    // 7.
    QTest::newRow("a page stops at the end") << 4 << 10 << 7;
    QTest::newRow("a page up stops at the start") << 4 << -10 << 0;
    // Three steps from row 0 land on 2, 3 and 4; counting the separator would end at 3.
    QTest::newRow("a page counts items, not separators") << 0 << 3 << 4;
}

void TestMenuListModel::stepping()
{
    QFETCH(int, from);
    QFETCH(int, steps);
    QFETCH(int, to);
    MenuListModel menu;
    // Attached before the items are set, so that it also checks the signals of that change.
    QAbstractItemModelTester tester(&menu);
    menu.setItems(filterLines(countries));
    QCOMPARE(menu.stepRow(from, steps), to);
    QCOMPARE(menu.edgeRow(false), 0);
    QCOMPARE(menu.edgeRow(true), 7);
    QCOMPARE(menu.separatorCount(), 1);
}

void TestMenuListModel::typeAhead_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("to");
    QTest::newRow("first letter") << -1 << QStringList{u"s"_s} << 3;
    // Splitting at the empty string puts an empty piece at both ends; mid(1, 8) keeps just the
    // eight letters.
    QTest::newRow("letters spell a name") << -1 << u"united k"_s.split(QString()).mid(1, 8) << 5;
    QTest::newRow("capitals match too")
        << -1 << QStringList{u"U"_s, u"N"_s, u"I"_s, u"T"_s, u"E"_s, u"D"_s, u" "_s, u"S"_s} << 6;
    // Three presses move through rows 4, 5 and 6, where a search for the text "uuu" would find
    // nothing.
    QTest::newRow("a repeated letter moves on") << -1 << QStringList{u"u"_s, u"u"_s, u"u"_s} << 6;
    QTest::newRow("a repeated letter wraps") << 7 << QStringList{u"u"_s} << 4;
    QTest::newRow("no match keeps the highlight") << 3 << QStringList{u"z"_s} << -1;
}

void TestMenuListModel::typeAhead()
{
    QFETCH(int, from);
    QFETCH(QStringList, typed);
    QFETCH(int, to);
    MenuListModel menu;
    menu.setItems(filterLines(countries));
    int row = from;
    int last = -1;
    // Plays the part of the menu: each hit becomes the row the next letter starts from, and a miss
    // leaves it alone.
    for (const QString &text : typed) {
        last = menu.typeAhead(text, row);
        if (last >= 0)
            row = last;
    }
    QCOMPARE(last, to);

    // A fresh start forgets what was typed before.
    menu.resetTypeAhead();
    // With the earlier letters still kept, "united kc" would match nothing; after the reset "c"
    // alone finds Canada.
    QCOMPARE(menu.typeAhead(u"c"_s, -1), 2);
}

void TestMenuListModel::triggerOnlyItems()
{
    MenuListModel menu;
    menu.setItems(filterLines(countries));
    QSignalSpy triggered(&menu, &MenuListModel::triggered);
    menu.trigger(1); // the separator
    menu.trigger(8); // past the end
    menu.trigger(-1);
    // Gives a signal sent late the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    QCOMPARE(triggered.size(), 0);
    // Once the menu's own handler has returned.
    menu.trigger(5);
    // Still nothing inside the call: the signal comes from a later turn of the event loop.
    QCOMPARE(triggered.size(), 0);
    QTRY_COMPARE(triggered.size(), 1);
    QCOMPARE(triggered[0][0].toInt(), 5);

    // A changed check mark keeps the line a line, and the menu's height with it.
    menu.setItem(1, {u"not a separator"_s, u"tv"_s, false, false});
    QCOMPARE(menu.separatorCount(), 1);
    QVERIFY(menu.itemAt(1)->isSeparator);
    QCOMPARE(menu.initialRow(), 0);
    menu.setItem(0, {u"Countries"_s, u"globe"_s, false, false});
    // The check has moved from row 0 to row 5, and the row the menu opens on follows it.
    menu.setItem(5, {u"United Kingdom"_s, u"checkmark"_s, false, true});
    QCOMPARE(menu.initialRow(), 5);
}

void TestMenuListModel::geometry_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QSize>("preferred");
    QTest::addColumn<QRect>("expected");
    // Its bottom edge is at 300 + 26 = 326, where a menu below it starts.
    const QRect button(100, 300, 100, 26);
    QTest::newRow("fits below") << button << QSize(200, 300) << QRect(100, 326, 200, 300);
    QTest::newRow("above when only above fits")
        << QRect(100, 900, 100, 26) << QSize(200, 300) << QRect(100, 600, 200, 300);
    // 1080 - 326 = 754 points are left below against 300 above, so it stays below.
    QTest::newRow("longer than the screen: below, cut to the room there")
        << button << QSize(200, 20000) << QRect(100, 326, 200, 754);
    // Only 1080 - 726 = 354 points are left below, but 700 above.
    QTest::newRow("longer than the screen: above when more room there")
        << QRect(100, 700, 100, 26) << QSize(200, 20000) << QRect(100, 0, 200, 700);
    // From 1850 it would reach 2050, so it moves left to 1920 - 200 = 1720.
    QTest::newRow("kept on the screen sideways")
        << QRect(1850, 300, 60, 26) << QSize(200, 100) << QRect(1720, 326, 200, 100);
    QTest::newRow("never wider than the screen") << button << QSize(5000, 100) << QRect(0, 326, 1920, 100);
}

void TestMenuListModel::geometry()
{
    QFETCH(QRect, anchor);
    QFETCH(QSize, preferred);
    QFETCH(QRect, expected);
    QCOMPARE(popupMenuGeometry(anchor, preferred, QRect(0, 0, 1920, 1080)), expected);
}

QTEST_GUILESS_MAIN(TestMenuListModel)
#include "tst_menulistmodel.moc"
