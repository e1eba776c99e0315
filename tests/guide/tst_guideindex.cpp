/*
 * Checks the guide's building blocks directly, without XML or network. Time parsing and name keys
 * are tested from data tables; GuideIndexBuilder is fed channels and programmes by hand, and the
 * index from finish() is then asked for matches and counts. The now and next search and the string
 * store are tested on their own. Absent results are turned into -1 so that they fit in a plain
 * column.
 */
#include "guideindex.h"
#include "guidematching.h"
#include "guidetime.h"

#include <QTest>

// The pure rules under the guide: XMLTV times, how channels find each other, now and next.
class GuideIndexTest : public QObject {
    Q_OBJECT

private slots:
    void times_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("expected"); // -1: not a time
        const qint64 base = 1798659000;       // 2026-12-30 19:30:00 UTC
        QTest::newRow("UTC without offset") << QByteArray("20261230193000") << base;
        // An offset is how far local time is ahead of UTC, so it is subtracted: 19:30 +0100 is
        // 18:30 UTC.
        QTest::newRow("+0100") << QByteArray("20261230193000 +0100") << base - 3600;
        QTest::newRow("-0530") << QByteArray("20261230193000 -0530") << base + 5 * 3600 + 1800;
        QTest::newRow("blanks around") << QByteArray("  20261230193000  +0000 ") << base;
        QTest::newRow("minutes only") << QByteArray("202612301930") << base;
        // Missing time digits count as midnight, 19 h 30 min before the base.
        QTest::newRow("date only") << QByteArray("20261230") << base - 19 * 3600 - 1800;
        QTest::newRow("leap day") << QByteArray("20240229000000") << qint64(1709164800);
        QTest::newRow("no leap day") << QByteArray("20250229000000") << qint64(-1);
        QTest::newRow("zone by name") << QByteArray("20261230193000 EST") << qint64(-1);
        QTest::newRow("offset beyond 14 h") << QByteArray("20261230193000 +1500") << qint64(-1);
        // Thirteen digits: the seconds are half given, which is refused rather than rounded down
        // to minutes.
        QTest::newRow("odd digits") << QByteArray("2026123019300") << qint64(-1);
        QTest::newRow("hour 24") << QByteArray("20261230240000") << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
    }

    void times()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, expected);
        const std::optional<qint64> seconds = parseXmltvTime(std::string_view(text.constData(), text.size()));
        QCOMPARE(seconds.value_or(-1), expected);
    }

    void keys_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("sameName");
        QTest::newRow("case") << "BBC One"
                              << "bbc one" << true;
        QTest::newRow("accents") << "Télé Sud"
                                 << "TELE SUD" << true;
        QTest::newRow("blanks") << "  Das   Erste "
                                << "das erste" << true;
        QTest::newRow("different") << "BBC One"
                                   << "BBC Two" << false;
        QTest::newRow("blank is no name") << " "
                                          << "" << false;
    }

    void keys()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, sameName);
        // Two blank names have equal keys, so equality alone would match them; an empty key must
        // count as no name.
        QCOMPARE(!guideNameKey(a).isEmpty() && guideNameKey(a) == guideNameKey(b), sameName);
    }

    void matching()
    {
        // With nullopt for the wanted keys, channels are kept whether or not a list asks for them.
        GuideIndexBuilder builder(std::nullopt, GuideIndexBuilder::windowAround(0), 0);
        const QByteArrayView first[] = {"BBC One", "BBC 1"};
        const QByteArrayView second[] = {"Télé Sud"};
        const QByteArrayView third[] = {"Arte"};
        // The order of these calls fixes the numbers that match() returns: 0, 1 and 2.
        builder.addChannel("BBC1.uk", first);
        builder.addChannel("telesud.fr", second);
        builder.addChannel("arte.fr", third);
        const GuideIndex index = builder.finish();
        const QList<GuideChannelKey> keys{
            {" bbc1.UK ", {}, "Something else"}, // the id, trimmed, any case
            {"nothing.here", "TELE SUD", "x"},   // an unknown id falls back to the tvg-name
            {{}, {}, "bbc 1"},                   // else the name, among every display name
            {{}, "  ", "ARTE"},                  // a blank tvg-name is none
            {{}, "Arte", "Telesud"},             // the tvg-name wins over the name
            {{}, "Nothing", "Arte"},             // a tvg-name that names nothing leaves the name
            {{}, {}, "Unknown"},
        };
        // One answer per key, in the order of the keys, with -1 where neither id, tvg-name nor
        // name finds a channel.
        QCOMPARE(index.match(keys), (std::vector<qint32>{0, 1, 0, 2, 2, 2, -1}));
    }

    void keepsOnlyWantedChannels()
    {
        // The first key finds its channel by id, the second has only a name, and nothing asks for
        // channel c.
        const QList<GuideChannelKey> keys{{"a", {}, "A"}, {{}, {}, "Named B"}};
        GuideIndexBuilder builder(keys, GuideIndexBuilder::windowAround(0), 0);
        const QByteArrayView a[] = {"A"};
        const QByteArrayView b[] = {"Named B"};
        const QByteArrayView c[] = {"C"};
        builder.addChannel("a", a);
        builder.addChannel("b", b);
        builder.addChannel("c", c);
        // The slot, the first hour of 1970, lies inside the window around 0, so only the channel
        // can be the reason for a drop.
        for (const QByteArrayView id : {"a", "b", "c"}) {
            builder.addProgramme(id, "19700101000000", "19700101010000", id, {});
        }
        const GuideIndex index = builder.finish();
        QCOMPARE(index.channels().size(), size_t(2));
        QCOMPARE(index.programmes().size(), size_t(2));
        // The count is read after finish(), so it must outlast the handing over of the index.
        QCOMPARE(builder.droppedProgrammes(), 1);
    }

    void nowNext_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<int>("now");
        QTest::addColumn<int>("next");
        // Programmes 100–200, 200–300, a gap, 400–500.
        QTest::newRow("before all") << qint64(50) << -1 << 0;
        QTest::newRow("at a start") << qint64(100) << 0 << 1;
        QTest::newRow("inside") << qint64(150) << 0 << 1;
        // A start belongs to its programme and a stop does not: at 200 the first is over, the
        // second is on, and the third, after the gap, is next.
        QTest::newRow("at a stop, the next is on") << qint64(200) << 1 << 2;
        QTest::newRow("in a gap") << qint64(350) << -1 << 2;
        // 499 is the last second of the last programme, so something is on but nothing follows.
        QTest::newRow("last") << qint64(499) << 2 << -1;
        QTest::newRow("after all") << qint64(500) << -1 << -1;
    }

    void nowNext()
    {
        QFETCH(qint64, time);
        QFETCH(int, now);
        QFETCH(int, next);
        // Start and stop come first in each entry. The list is in order of start without overlaps,
        // and the results are positions in it.
        const std::vector<GuideProgramme> programmes{
            {100, 200, 0, 1, 0}, {200, 300, 0, 2, 0}, {400, 500, 0, 3, 0}};
        const NowNext found = nowNextIn(programmes, time);
        QCOMPARE(found.now ? int(*found.now) : -1, now);
        QCOMPARE(found.next ? int(*found.next) : -1, next);
    }

    void stringsAreKeptOnce()
    {
        GuideStrings strings;
        // Id 0 is the empty string, even in a store that has just been made.
        QCOMPARE(strings.intern(""), 0u);
        const quint32 news = strings.intern("News");
        QByteArray big(100000, 'x');
        const quint32 bigID = strings.intern(big);
        // Enough further strings to make the store grow well past its first size; the ids handed
        // out before must still be found and stay the same.
        for (int i = 0; i < 20000; ++i) {
            strings.intern(QByteArray::number(i));
        }
        QCOMPARE(strings.intern("News"), news);
        QCOMPARE(strings.intern(big), bigID);
        // Squeezing must not disturb ids: old ones still give their text, and interning a known
        // string still returns its old id.
        strings.squeeze();
        QCOMPARE(strings.view(news), QByteArrayView("News"));
        QCOMPARE(strings.view(bigID), QByteArrayView(big));
        QCOMPARE(strings.intern("News"), news);
        QCOMPARE(strings.text(strings.intern("19999")), QStringLiteral("19999"));
    }
};

QTEST_GUILESS_MAIN(GuideIndexTest)
#include "tst_guideindex.moc"
