/*
 * Turns lists of playlist entries into catalogues and reads them back by position, by id, by
 * address and as a whole list. The first test runs over a table of awkward texts, the second pins
 * how groups and countries are numbered, and the third works on 40,000 entries and then removes
 * some of them. The plain list that a catalogue was built from serves as the reference for what it
 * must give back.
 */
#include "channelcatalogue.h"

#include <QTest>

using namespace Qt::StringLiterals;

// A catalogue gives back every entry exactly as it was put in, whatever its texts hold, and its
// shared categories and countries are numbered once each.
class TestChannelCatalogue : public QObject {
    Q_OBJECT

private slots:
    void entriesComeBackWhole_data();
    void entriesComeBackWhole();
    void sharedValuesAreNumberedOnce();
    void manyAddressBeginnings();
};

namespace {

// Each call makes a new random id, so two entries with the same texts still differ.
PlaylistEntry entry(const QString &name, const QString &url)
{
    return PlaylistEntry{QUuid::createUuid(), name, url, std::nullopt, std::nullopt, std::nullopt};
}

} // namespace

void TestChannelCatalogue::entriesComeBackWhole_data()
{
    QTest::addColumn<PlaylistEntry>("entry");
    const QString shared = u"http://tv.example:8080/live/user/pass/"_s;
    QTest::newRow("ascii") << entry(u"BBC One"_s, shared + u"101.ts"_s);
    QTest::newRow("one byte a character beyond ascii") << entry(u"Télé Ÿ µ"_s, shared + u"é.ts"_s);
    QTest::newRow("two-byte characters, odd place") << entry(u"頻道 \U0001F4FA"_s, u"x"_s);
    QTest::newRow("empty name and address") << entry(QString(), QString());
    QTest::newRow("address with no shared beginning") << entry(u"a"_s, u"rtmp://h/x"_s);
    QTest::newRow("slash only in the query") << entry(u"a"_s, u"http://h.example?next=/a/b/c"_s);
    QTest::newRow("two-byte address beginning")
        << entry(u"a"_s, u"http://\u4E2D\u6587.example/live/stream.m3u8"_s);
    PlaylistEntry full = entry(u"Ünë"_s, shared + u"102.ts?token=a/b"_s);
    full.logoURL = u"https://logos.example/icons/bbc.png"_s;
    full.groupTitle = u"Général"_s;
    full.countryCode = u"GB"_s;
    full.tvgID = u"bbcone.uk"_s;
    full.tvgName = u"ב ב ס"_s;
    full.channelNumber = u"12"_s;
    full.requestHeaders = {{"User-Agent", "Mozilla/5.0"}, {"Referer", "https://a.example/"}};
    QTest::newRow("every member") << full;
    // A null QString inside an optional is still a value. These members must come back as present
    // and empty, not as absent like the country code here.
    PlaylistEntry empties = entry(u"n"_s, u"u"_s);
    empties.logoURL = QString();
    empties.groupTitle = QString();
    empties.tvgID = QString();
    empties.tvgName = QString();
    empties.channelNumber = QString();
    QTest::newRow("present but empty members") << empties;
}

void TestChannelCatalogue::entriesComeBackWhole()
{
    QFETCH(PlaylistEntry, entry);
    // The entry between others that share its beginnings and values, and alone.
    PlaylistEntry before = entry;
    before.id = QUuid::createUuid();
    before.name = u"x"_s; // an odd number of one-byte characters before the entry's texts
    // The same neighbour stands on both sides, id included, so only the middle id is unique in
    // this list.
    const QList<PlaylistEntry> entries{before, entry, before};
    const ChannelCatalogue catalogue(entries);
    QCOMPARE(catalogue.size(), 3);
    QCOMPARE(catalogue.toList(), entries);
    QCOMPARE(catalogue.at(1), entry);
    QCOMPARE(catalogue.name(1).toString(), entry.name);
    QCOMPARE(catalogue.url(1), entry.url);
    QCOMPARE(catalogue.logoURL(1), entry.logoURL);
    QCOMPARE(catalogue.groupTitle(1), entry.groupTitle);
    QCOMPARE(catalogue.countryCode(1), entry.countryCode);
    QCOMPARE(catalogue.tvgID(1), entry.tvgID);
    QCOMPARE(catalogue.channelNumber(1), entry.channelNumber);
    QCOMPARE(catalogue.indexOf(entry.id), 1);
    QCOMPARE(ChannelCatalogue({entry}).at(0), entry);
}

void TestChannelCatalogue::sharedValuesAreNumberedOnce()
{
    QList<PlaylistEntry> entries;
    // Numbers start at 1 in order of first appearance, and 0 means none. News, none, Sport, News
    // thus gives 1, 0, 2, 1, and the last entry reuses the first one's number.
    const std::array<std::optional<QString>, 4> groups{u"News"_s, std::nullopt, u"Sport"_s, u"News"_s};
    const std::array<std::optional<QString>, 4> countries{u"FR"_s, u"US"_s, std::nullopt, u"FR"_s};
    for (size_t i = 0; i < groups.size(); ++i) {
        PlaylistEntry e = entry(u"n"_s, u"u"_s);
        e.groupTitle = groups[i];
        e.countryCode = countries[i];
        entries.append(e);
    }
    const ChannelCatalogue catalogue(entries);
    QCOMPARE(catalogue.groups(), (QStringList{u"News"_s, u"Sport"_s}));
    QCOMPARE(catalogue.countries(), (QStringList{u"FR"_s, u"US"_s}));
    QCOMPARE(catalogue.groupIDOf(u"Sport"_s), 2u);
    // An unknown name gives 0, the number that entries without a group carry.
    QCOMPARE(catalogue.groupIDOf(u"Weather"_s), 0u);
    QCOMPARE(catalogue.countryIDOf(u"US"_s), 2u);
    const std::array<ChannelCatalogue::ValueID, 4> groupIDs{1, 0, 2, 1};
    const std::array<ChannelCatalogue::ValueID, 4> countryIDs{1, 2, 0, 1};
    for (qsizetype i = 0; i < catalogue.size(); ++i) {
        QCOMPARE(catalogue.groupID(i), groupIDs[static_cast<size_t>(i)]);
        QCOMPARE(catalogue.countryID(i), countryIDs[static_cast<size_t>(i)]);
    }
    QCOMPARE(catalogue, ChannelCatalogue(entries));
    // The first three entries already hold both groups and both countries, so the missing fourth
    // row alone makes the two differ.
    QVERIFY(!(catalogue == ChannelCatalogue(entries.first(3))));
    QCOMPARE(ChannelCatalogue().size(), 0);
    QVERIFY(ChannelCatalogue().groups().isEmpty());
}

// Past the addresses whose beginnings are shared by number, and once looking them up no longer
// pays, every entry still comes back whole; dropping entries keeps the others as they were.
void TestChannelCatalogue::manyAddressBeginnings()
{
    QList<PlaylistEntry> entries;
    // Of the 40,000 addresses 13,334 lie in one folder, while the other 26,666 have their number
    // as a folder of its own.
    for (int i = 0; i < 40'000; ++i) {
        const QString number = QString::number(i);
        // Every third address shares its beginning with others; the rest have their own.
        entries.append(
            entry(u"Channel "_s + number, i % 3 == 0 ? u"http://a.example/live/"_s + number + u".ts"_s
                                                     : u"http://b.example/"_s + number + u"/index.m3u8"_s));
    }
    ChannelCatalogue catalogue(entries);
    QCOMPARE(catalogue.toList(), entries);
    catalogue.removeAddressesIf([](const QString &url) { return url.startsWith(u"http://b."_s); });
    // The same rule applied to the plain list gives the expected result.
    entries.removeIf([](const PlaylistEntry &e) { return e.url.startsWith(u"http://b."_s); });
    QCOMPARE(catalogue.toList(), entries);
    // A condition that matches nothing must leave the catalogue equal to this copy.
    const ChannelCatalogue before = catalogue;
    catalogue.removeAddressesIf([](const QString &) { return false; });
    QCOMPARE(catalogue, before);
    // After the removal entries 0, 3, 6 and so on are left, so 3.ts is at index 1. 4.ts was never
    // under this host, as 4 is no multiple of 3.
    QCOMPARE(catalogue.indexOfAddress(u"http://a.example/live/3.ts"_s), 1);
    QCOMPARE(catalogue.indexOfAddress(u"http://a.example/live/4.ts"_s), -1);
}

QTEST_APPLESS_MAIN(TestChannelCatalogue)
#include "tst_channelcatalogue.moc"
