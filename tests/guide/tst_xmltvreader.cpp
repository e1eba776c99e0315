/*
 * Feeds guide bodies to GuideParse in pieces of a chosen size and checks the status, the reason,
 * the channels and the order of the titles that come out. Most cases are rows of one data table,
 * run by reads() through the readGuide helper. Further tests look at which texts are kept, at the
 * cache format, which is tried with damaged files, and at the messages for the user. Programme
 * times are set around a fixed noon, since the reader drops what lies too far from the time it is
 * given.
 */
#include "guidecache.h"
#include "guidefixtures.h"
#include "guideparse.h"
#include "guidetime.h"

#include <QTest>

using namespace GuideFixtures;

// Lets the status be a column of the test data table.
Q_DECLARE_METATYPE(GuideReadStatus)

namespace {

const qint64 now = *parseXmltvTime("20261230120000");

struct Read {
    GuideReadResult result;
    GuideIndex index;
};

// Pushes the body piece by piece until it ends or the parser wants no more. finish() is called in
// either case, since it gives the verdict even on an empty or refused body, and the index is taken
// after it.
Read readGuide(const QByteArray &body, qsizetype pieceBytes, qint64 maximumXMLBytes = 64 << 20)
{
    GuideParse parse(std::nullopt, now, maximumXMLBytes);
    for (qsizetype at = 0; at < body.size(); at += pieceBytes) {
        // The last piece may be shorter than the others. False from push means that further bytes
        // are of no use, which is not always a failure of the test.
        if (!parse.push(body.constData() + at, std::min(pieceBytes, body.size() - at))) {
            break;
        }
    }
    Read read;
    read.result = parse.finish();
    read.index = parse.takeIndex();
    return read;
}

// Le Journal's times carry +0100, so 13:00 there is noon UTC.
QByteArray twoChannels()
{
    return channel("bbc1.uk", "BBC One") + channel("arte.fr", "Arte") +
           programme("bbc1.uk", "20261230110000 +0000", "20261230123000 +0000", "News at Six", "Headlines.") +
           programme("bbc1.uk", "20261230123000 +0000", "20261230130000 +0000", "Weather") +
           programme("arte.fr", "20261230130000 +0100", "20261230140000 +0100", "Le Journal");
}

} // namespace

// Reading guides as they arrive: whole, in pieces, compressed, and every kind of bad body a guide
// address has been seen to give. Whatever the body, reading ends, keeps what it could and says why.
class XmltvReaderTest : public QObject {
    Q_OBJECT

private slots:
    void reads_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qsizetype>("pieceBytes");
        QTest::addColumn<qint64>("maximumXMLBytes");
        QTest::addColumn<GuideReadStatus>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QStringList>("titles");

        const qint64 cap = 64 << 20;
        // Grouped by channel in the order the channels appear, and by start within a channel.
        const QStringList all{"News at Six", "Weather", "Le Journal"};
        const QByteArray good = document(twoChannels());
        QTest::newRow("whole") << good << good.size() << cap << GuideReadStatus::complete << "" << 2 << all;
        // Puts a piece boundary inside each tag, attribute and text, so the parser has to keep its
        // state between pushes.
        QTest::newRow("a byte at a time")
            << good << qsizetype(1) << cap << GuideReadStatus::complete << "" << 2 << all;
        // A gzip header has at least 10 bytes, so with pieces of 7 it arrives in two parts.
        QTest::newRow("gzip, by its first bytes")
            << gzip(good) << qsizetype(7) << cap << GuideReadStatus::complete << "" << 2 << all;
        // Each half is a complete gzip stream. The reader must go on with the second after the
        // first ends, and the XML is cut at byte 200 without regard to its tags.
        QTest::newRow("two gzip members") << gzip(good.left(200)) + gzip(good.mid(200)) << qsizetype(4096)
                                          << cap << GuideReadStatus::complete << "" << 2 << all;
        // mid(39) takes off the fixture's own XML declaration and its line break, 38 + 1 bytes,
        // because this body brings its own.
        QTest::newRow("an external DTD is not fetched")
            << "<?xml version=\"1.0\"?><!DOCTYPE tv SYSTEM \"http://127.0.0.1:9/xmltv.dtd\">" +
                   document(twoChannels()).mid(39)
            << qsizetype(4096) << cap << GuideReadStatus::complete << "" << 2 << all;

        // The last start tag breaks off inside an attribute and the closing tv tag is removed. The
        // three programmes before it are whole and must be kept, and the reason must say "line".
        const QByteArray broken =
            document(twoChannels() + "<programme start=\"20261230140000\" stop=").replace("</tv>\n", "");
        QTest::newRow("malformed part-way keeps what came before")
            << broken << qsizetype(4096) << cap << GuideReadStatus::partial << "line" << 2 << all;
        // Ends right before the last programme, so the XML has no error in it, only a missing end.
        QTest::newRow("cut off") << good.left(good.lastIndexOf("<programme")) << qsizetype(4096) << cap
                                 << GuideReadStatus::partial << "" << 2
                                 << QStringList{"News at Six", "Weather"};
        // The gzip trailer has 8 bytes, so taking off 12 also loses 4 bytes of packed data. The
        // programmes come through; only the tail of the document is lost.
        QTest::newRow("gzip cut off") << gzip(good).left(gzip(good).size() - 12) << qsizetype(4096) << cap
                                      << GuideReadStatus::partial << "ends early" << 2 << all;
        // The length is given because the bytes contain a zero, where a QByteArray made from the
        // bare literal would end.
        QTest::newRow("damaged gzip")
            << QByteArray("\x1f\x8b\x08\x00garbage that is not deflate", 31) << qsizetype(4096) << cap
            << GuideReadStatus::notXmltv << "damaged" << 0 << QStringList();
        QTest::newRow("not XML") << QByteArray("#EXTM3U\n#EXTINF:-1,News\nhttp://127.0.0.1/a.m3u8\n")
                                 << qsizetype(4096) << cap << GuideReadStatus::notXmltv << "" << 0
                                 << QStringList();
        QTest::newRow("empty") << QByteArray() << qsizetype(1) << cap << GuideReadStatus::notXmltv << "empty"
                               << 0 << QStringList();
        QTest::newRow("a web page for a login")
            << QByteArray("<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body><form>"
                          "<input name=user><input type=password></form></body></html>")
            << qsizetype(4096) << cap << GuideReadStatus::notXmltv << "" << 0 << QStringList();

        // Each entity is ten times the one before it: lol1 is ten lol, lol2 a hundred, and lol9 a
        // thousand million, about 3 GB of text if it were ever expanded.
        QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n<!ENTITY lol \"lol\">\n";
        for (int i = 1; i < 10; ++i) {
            // For i = 1 the number is left out, so lol1 refers to the plain lol entity.
            laughs +=
                "<!ENTITY lol" + QByteArray::number(i) + " \"" +
                QByteArray("&lol" + (i > 1 ? QByteArray::number(i - 1) : QByteArray()) + ";").repeated(10) +
                "\">\n";
        }
        laughs += "]>\n<tv><channel id=\"a\"><display-name>&lol9;</display-name></channel></tv>\n";
        QTest::newRow("billion laughs") << laughs << qsizetype(4096) << cap << GuideReadStatus::notXmltv
                                        << "entities" << 0 << QStringList();
        // The error falls inside the only channel, so that channel is not kept. The body had begun
        // as a guide, however, which makes it partial and not notXmltv.
        QTest::newRow("an undeclared entity")
            << document(channel("a", "A &nbsp; B")) << qsizetype(4096) << cap << GuideReadStatus::partial
            << "nbsp" << 0 << QStringList();

        // 64 MB of blanks inside the guide compress to a few kilobytes; the cap stops them at 1 MB.
        QByteArray bomb = document(twoChannels() + QByteArray(64 << 20, ' '));
        // The limit counts unpacked bytes. The programmes stand before the blanks, so they have
        // been read when 1 MB is reached.
        QTest::newRow("gzip bomb") << gzip(bomb) << qsizetype(65536) << qint64(1 << 20)
                                   << GuideReadStatus::partial << "larger than 1 MB" << 2 << all;
        // Frees 64 MB that would otherwise stay in memory while the remaining rows are built.
        bomb.clear();

        const QByteArray longTitle(10 << 20, 'T');
        // Cutting is not an error, so the status stays complete. The title is ASCII, so the limit
        // in bytes is also its length in characters.
        QTest::newRow("10 MB title is cut")
            << document(channel("a", "A") + programme("a", "20261230110000", "20261230130000", longTitle))
            << qsizetype(1 << 20) << cap << GuideReadStatus::complete << "" << 1
            << QStringList{QString(XmltvReader::maximumTitleBytes, u'T')};

        // One bad programme costs only itself and leaves the status complete. The one that is kept
        // runs from 19:00 to 20:00 UTC.
        QTest::newRow("times: zones by name, bad dates and empty slots are dropped")
            << document(channel("a", "A") + programme("a", "20261230110000 EST", "20261230130000", "Zone") +
                        programme("a", "20261232110000", "20261233130000", "No such day") +
                        programme("a", "20261230130000", "20261230130000", "Empty") +
                        programme("a", "20261230140000", "20261230133000", "Backwards") +
                        programme("a", "20261230140000 -0500", "20261230150000 -0500", "Kept"))
            << qsizetype(4096) << cap << GuideReadStatus::complete << "" << 1 << QStringList{"Kept"};
        // The window runs from midnight on 30 December to noon on 6 January. The first programme
        // stops a second before it opens, the second reaches a minute into it, and the third
        // starts exactly at its end, which is already outside.
        QTest::newRow("out of the 12 h / 7 day window")
            << document(channel("a", "A") + programme("a", "20261229230000", "20261229235959", "Too old") +
                        programme("a", "20261229230000", "20261230000100", "Still on 12 h ago") +
                        programme("a", "20270106120000", "20270106130000", "Too far ahead"))
            << qsizetype(4096) << cap << GuideReadStatus::complete << "" << 1
            << QStringList{"Still on 12 h ago"};
        // Programmes are put in order of start within their channel. The one at 13:00 is dropped
        // because Second runs from 12:00 to 14:00. Channel b is never declared but gets an entry
        // through its programme, hence two channels.
        QTest::newRow("out of order, overlapping, for an undeclared channel")
            << document(channel("a", "A") + programme("a", "20261230140000", "20261230150000", "Third") +
                        programme("b", "20261230120000", "20261230130000", "Nobody's") +
                        programme("a", "20261230110000", "20261230120000", "First") +
                        programme("a", "20261230120000", "20261230140000", "Second") +
                        programme("a", "20261230130000", "20261230133000", "Overlaps Second"))
            << qsizetype(4096) << cap << GuideReadStatus::complete << "" << 2
            << QStringList{"First", "Second", "Third", "Nobody's"};
        // Ids are compared trimmed and without regard to case, so " A " names the same channel as
        // "a".
        QTest::newRow("duplicate channel ids are one channel")
            << document(channel("a", "A") + channel(" A ", "Another name for A") +
                        programme("a", "20261230110000", "20261230120000", "One"))
            << qsizetype(4096) << cap << GuideReadStatus::complete << "" << 1 << QStringList{"One"};
    }

    void reads()
    {
        QFETCH(QByteArray, body);
        QFETCH(qsizetype, pieceBytes);
        QFETCH(qint64, maximumXMLBytes);
        QFETCH(GuideReadStatus, status);
        QFETCH(QString, reason);
        QFETCH(int, channels);
        QFETCH(QStringList, titles);

        // A piece size of 0 would keep the loop in readGuide from moving forward.
        const Read read = readGuide(body, std::max<qsizetype>(pieceBytes, 1), maximumXMLBytes);
        QCOMPARE(read.result.status, status);
        // Any text contains an empty string, so rows with an empty reason leave the wording open.
        // The check below still asks for some reason whenever the status is not complete.
        QVERIFY2(read.result.reason.contains(reason), qPrintable(read.result.reason));
        if (status != GuideReadStatus::complete) {
            QVERIFY(!read.result.reason.isEmpty());
            QVERIFY(!guideReadMessage(read.result).isEmpty());
        }
        QCOMPARE(static_cast<int>(read.index.channels().size()), channels);
        QStringList read_titles;
        for (const GuideProgramme &programme : read.index.programmes()) {
            read_titles << read.index.text(programme.title);
        }
        // Compares the order as well as the titles, which is what the row with programmes out of
        // order relies on.
        QCOMPARE(read_titles, titles);
    }

    void keepsFirstTitleDescriptionAndNames()
    {
        const QByteArray body = document(
            "<channel id=\"fr2\"><display-name>France 2</display-name><display-name>F2</display-name>"
            "<icon src=\"http://127.0.0.1/x.png\"/></channel>"
            "<programme start=\"20261230110000 +0000\" stop=\"20261230130000 +0000\" channel=\"fr2\">"
            "<title lang=\"fr\">Le &amp; Journal</title><title lang=\"en\">The News</title>"
            "<sub-title>Part one</sub-title><desc lang=\"fr\"><![CDATA[Les "
            "<titres>.]]></desc><desc>Other</desc>"
            "<category>News</category></programme>");
        // Pieces of 5 bytes split the entity, the CDATA marks and the tags.
        const Read read = readGuide(body, 5);
        QCOMPARE(read.result.status, GuideReadStatus::complete);
        QCOMPARE(read.index.programmes().size(), size_t(1));
        const GuideProgramme &programme = read.index.programmes().front();
        // The first title wins whatever its language, and the first description likewise.
        QCOMPARE(read.index.text(programme.title), QStringLiteral("Le & Journal"));
        QCOMPARE(read.index.text(programme.description), QStringLiteral("Les <titres>."));
        // Unlike titles, later display names are kept too: F2 is the second one and still finds
        // the channel.
        QCOMPARE(read.index.match({GuideChannelKey{{}, {}, QStringLiteral("f2")}}), std::vector<qint32>{0});
    }

    void cacheKeepsTheIndexAndRefusesAnyOtherFile()
    {
        // arte.fr is declared a second time, after the programmes. This adds a name to channel 1
        // and makes no third channel, and the match below shows that the name survives the cache.
        const Read read = readGuide(document(twoChannels() + channel("arte.fr", "ARTE HD")), 4096);
        const QStringList source{"http://127.0.0.1:1/guide.xml"};
        const QByteArray file = GuideCache::serialize(read.index, source);
        const std::optional<GuideIndex> back = GuideCache::deserialize(file, source);
        QVERIFY(back);
        QCOMPARE(back->readAtSeconds(), now);
        QCOMPARE(back->channels().size(), read.index.channels().size());
        QCOMPARE(back->programmes().size(), read.index.programmes().size());
        for (size_t i = 0; i < back->programmes().size(); ++i) {
            QCOMPARE(back->text(back->programmes()[i].title),
                     read.index.text(read.index.programmes()[i].title));
        }
        QCOMPARE(back->match({GuideChannelKey{{}, {}, "arte hd"}}), std::vector<qint32>{1});

        // A cache file counts only for the addresses it was written for and only at its exact
        // length: one byte less, one byte more or no bytes at all are refused.
        QVERIFY(!GuideCache::deserialize(file, {"http://127.0.0.1:1/other.xml"}));
        QVERIFY(!GuideCache::deserialize(file.left(file.size() - 1), source));
        QVERIFY(!GuideCache::deserialize(file + "x", source));
        QVERIFY(!GuideCache::deserialize(QByteArray(), source));
        // Every single damaged byte is either refused or read as a well-formed index.
        for (qsizetype at = 0; at < file.size(); ++at) {
            QByteArray damaged = file;
            // XOR with a value other than zero changes the byte whatever it held, so no round
            // tests an undamaged file.
            damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
            if (const std::optional<GuideIndex> index = GuideCache::deserialize(damaged, source)) {
                for (const GuideChannel &c : index->channels()) {
                    // The channel's number is worked out from its address in the vector, so the
                    // loop must take channels by reference, not by copy. The count stored with the
                    // channel must agree with the programmes that can really be reached.
                    QVERIFY(index->programmesOf(static_cast<qint32>(&c - index->channels().data())).size() ==
                            c.programmeCount);
                }
            }
        }
    }

    void messagesForTheUser()
    {
        QCOMPARE(guideReadMessage({GuideReadStatus::complete, {}}), QString());
        QCOMPARE(
            guideReadMessage({GuideReadStatus::partial, QStringLiteral("The guide is larger than 1 MB.")}),
            QStringLiteral("The guide was only partly read: The guide is larger than 1 MB."));
        // The reason is left out here: for a body that is no guide, the message is the same
        // whatever the parser reported.
        QCOMPARE(guideReadMessage({GuideReadStatus::notXmltv, QStringLiteral("whatever")}),
                 QStringLiteral("This guide address does not give an XMLTV guide"));
    }
};

QTEST_GUILESS_MAIN(XmltvReaderTest)
#include "tst_xmltvreader.moc"
