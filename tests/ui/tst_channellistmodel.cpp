/*
 * Checks the channel list model on its own, without a player or a network: filters and their
 * menus, the text matcher, logo addresses, the mark on the playing row and the texts a row shows.
 * Most tests load the shared sample, change a filter or the playing address, and read the rows
 * back through the model's roles with names() or markedRows(). Where playing matters, the test
 * takes the player's part and reports the address back with setPlayingURL(). Tests with a _data
 * function run once for each of its rows.
 */
#include "channellistmodel.h"
#include "countrynames.h"
#include "displaytext.h"
#include "textsearch.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The counter gives each entry an address of its own, and the id is new as well. A test that needs
// two rows with one address copies it by hand.
PlaylistEntry entry(const QString &name, std::optional<QString> group = std::nullopt,
                    std::optional<QString> country = std::nullopt)
{
    static int next = 0;
    return PlaylistEntry{
        QUuid::createUuid(), name, u"http://127.0.0.1/%1.m3u8"_s.arg(++next), std::nullopt, std::move(group),
        std::move(country)};
}

QStringList names(const ChannelListModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.data(model.index(row), ChannelListModel::NameRole).toString());
    return result;
}

// The names of the rows marked as playing.
QStringList markedRows(const ChannelListModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.data(model.index(row), ChannelListModel::IsPlayingRole).toBool())
            rows.append(model.data(model.index(row), ChannelListModel::NameRole).toString());
    }
    return rows;
}

// Tests rely on the order and the size: sample[2] is CNN, sample[6] is Weather Now, and the count
// line expects 7. Tele Norte has no country, Weather Now has no group, and "Regional" and
// "regional" differ only in case.
const QList<PlaylistEntry> sample = {
    entry(u"France 24"_s, u"News"_s, u"FR"_s),
    entry(u"TF1"_s, u"General"_s, u"FR"_s),
    entry(u"CNN"_s, u"News"_s, u"US"_s),
    entry(u"Télé Sud"_s, u"Regional"_s, u"FR"_s),
    entry(u"Tele Norte"_s, u"regional"_s),
    entry(u"BBC One"_s, u"General"_s, u"UK"_s),
    entry(u"Weather Now"_s, std::nullopt, u"US"_s),
};

} // namespace

class TestChannelListModel : public QObject {
    Q_OBJECT

private slots:
    void filtering_data();
    void filtering();
    void matcherAgreesWithQt_data();
    void matcherAgreesWithQt();
    void menus();
    void menusWithoutCountries();
    void filterMenuLines();
    void logoAddresses_data();
    void logoAddresses();
    void playingChannelIsMarked();
    void chosenRowOfARepeatedAddressIsMarked();
    void channelPlayingByZappingIsMarkedAndRevealed();
    void longTextIsCut();
    void rowsAndCounts();
    void filtersSurviveNewPlaylist();
    void metadata_data();
    void metadata();
    void countryNames();
};

void TestChannelListModel::filtering_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("expected");

    // A filter left at this value lets every entry through.
    const QString none;
    QTest::newRow("everything") << none << none << none
                                << QStringList{u"France 24"_s,  u"TF1"_s,     u"CNN"_s,        u"Télé Sud"_s,
                                               u"Tele Norte"_s, u"BBC One"_s, u"Weather Now"_s};
    // The search is trimmed to nothing, so the country alone decides and both US entries stay.
    QTest::newRow("spaces only are no search")
        << u"  \t "_s << u"US"_s << none << QStringList{u"CNN"_s, u"Weather Now"_s};
    QTest::newRow("name, case ignored") << u"bbc"_s << none << none << QStringList{u"BBC One"_s};
    QTest::newRow("query trimmed") << u"  cnn\n"_s << none << none << QStringList{u"CNN"_s};
    // Télé Sud is not found: case is ignored, but an accented letter is a different letter.
    QTest::newRow("accents must match") << u"tele"_s << none << none << QStringList{u"Tele Norte"_s};
    QTest::newRow("accented query") << u"TÉLÉ"_s << none << none << QStringList{u"Télé Sud"_s};
    // Neither name contains "news"; both entries are found by their group title and keep the order
    // of the list.
    QTest::newRow("group title searched after the name")
        << u"news"_s << none << none << QStringList{u"France 24"_s, u"CNN"_s};
    QTest::newRow("country then a group-title word")
        << u"news"_s << u"FR"_s << none << QStringList{u"France 24"_s};
    // Tele Norte has no country and the others have different ones, so nothing is left.
    QTest::newRow("entry without code never passes a country") << none << u"ES"_s << none << QStringList{};
    // Télé Sud is in "Regional" with a capital, which is another category.
    QTest::newRow("category exact, not case-insensitive")
        << none << none << u"regional"_s << QStringList{u"Tele Norte"_s};
    // General holds TF1 and BBC One, and FR leaves only the first.
    QTest::newRow("category and country") << none << u"FR"_s << u"General"_s << QStringList{u"TF1"_s};
    // Only the ends of a search are trimmed. The space inside it counts, so "Weather Now" does not
    // match.
    QTest::newRow("no group and no name match") << u"weath er"_s << none << none << QStringList{};
}

// Sets all three filters in turn and compares the rows that are left, so a row has to pass each
// filter. The tester watches the model's signals and indexes through every step.
void TestChannelListModel::filtering()
{
    QFETCH(QString, search);
    QFETCH(QString, country);
    QFETCH(QString, category);
    QFETCH(QStringList, expected);

    ChannelListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPlaylist(sample);
    model.setChannelSearch(search);
    model.setSelectedCountryCode(country);
    model.setSelectedCategory(category);
    QCOMPARE(names(model), expected);
    // The line counts the rows shown against the whole list, which stays at 7 whatever the
    // filters.
    QCOMPARE(model.countLine(), u"IPTV CHANNELS  \u00B7  %1 / 7"_s.arg(expected.size()));
}

// The needles mix plain letters with cases where folding is harder: letters with several
// lower-case forms, a ligature, title-case digraphs and letters that take two UTF-16 units.
void TestChannelListModel::matcherAgreesWithQt_data()
{
    QTest::addColumn<QString>("needle");
    const QStringList needles = {u"a"_s,   u"tele"_s, u"TÉL"_s, u"k"_s,   u"s"_s,  u"ΣΑΣ"_s, u"ß"_s, u"i"_s,
                                 u"İ"_s,   u"𐐨"_s,    u"𐐀x"_s,  u"xyz"_s, u"0"_s,  u"e s"_s, u"ǅ"_s, u"ǆ"_s,
                                 u"ꭰ"_s, u"Ꮳ"_s,    u"µ"_s,   u"ﬁ"_s,   u"ab"_s, u"Ÿ"_s,   u"ÿx"_s};
    for (const QString &needle : needles)
        QTest::newRow(qPrintable(needle)) << needle;
}

// Unicode simple case folding, as QString applies it: the Kelvin sign finds "k", final sigma finds
// sigma, letters outside the Basic Multilingual Plane fold too, accents never fold away.
void TestChannelListModel::matcherAgreesWithQt()
{
    QFETCH(QString, needle);
    // The runs of x move a match away from the start of the text, and "xxxxxxxxa" breaks off one
    // letter before "ab" would be complete.
    const QStringList haystacks = {
        u""_s,
        u"a"_s,
        u"A"_s,
        u"Tele Norte"_s,
        u"télé"_s,
        u"TÉLÉVISION"_s,
        u"\u212A"_s,
        u"\u017F"_s,
        u"σας ΣΑΣ"_s,
        u"ΣΑς"_s,
        u"STRASSE ß"_s,
        u"ı İ i I"_s,
        u"𐐀𐐨"_s,
        u"x𐐀X"_s,
        u"ǄǅǆDž"_s,
        u"ᏣꭰꮳᏣ"_s,
        u"μ Μ µ"_s,
        u"ﬁ fi FI"_s,
        u"abcdefghijklmnopqrstuvwxyz0123456789"_s,
        u"ABABABABAB"_s,
        u"xxxxxxxxab"_s,
        u"xxxxxxxxa"_s,
        u"xxxxxxxxxxxxxxxxxxxxxxxxe s"_s,
        u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxab"_s,
        u"ÿxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxŸX"_s,
    };
    // One matcher serves all the texts of a needle, so a search must leave nothing behind that
    // changes the next.
    const CaseInsensitiveMatcher matcher(needle);
    for (const QString &haystack : haystacks) {
        // Text of one byte a character, as a channel list keeps it, where it fits.
        const bool fitsLatin1 =
            std::all_of(haystack.begin(), haystack.end(), [](QChar c) { return c.unicode() < 0x100; });
        const QByteArray latin1 = haystack.toLatin1();
        // Each start shifts the text against the beginning of the view. For short texts the last
        // start leaves an empty view, and for "𐐀𐐨" start 1 falls inside a surrogate pair;
        // QStringView's own answer for the same slice is what counts.
        for (qsizetype start = 0; start <= qMin<qsizetype>(haystack.size(), 17); ++start) {
            const QStringView text = QStringView(haystack).sliced(start);
            const bool expected = text.contains(needle, Qt::CaseInsensitive);
            QVERIFY2(matcher.isFoundIn(text) == expected,
                     qPrintable(u"needle "_s + needle + u" in "_s + text.toString()));
            // Latin-1 has one byte for each of these characters, so the same start cuts the same
            // text. Other texts are left out, as toLatin1() could not keep their characters.
            if (fitsLatin1)
                QVERIFY2(matcher.isFoundIn(QLatin1StringView(latin1).sliced(start)) == expected,
                         qPrintable(u"needle "_s + needle + u" in Latin-1 "_s + text.toString()));
        }
    }
}

// Checks the values offered for both filters and the text on the menu buttons, first with no
// filter and then with one chosen.
void TestChannelListModel::menus()
{
    ChannelListModel model;
    model.setPlaylist(sample);
    // By English name: France, United Kingdom, United States.
    QCOMPARE(model.countryCodes(), (QStringList{u"FR"_s, u"UK"_s, u"US"_s}));
    QCOMPARE(model.countryNames().front(), u"France"_s);
    // Distinct by exact text, sorted without regard to case.
    const QStringList categories = model.categories();
    // General, News and the two spellings of regional; Weather Now has no group and adds none.
    QCOMPARE(categories.size(), 4);
    QCOMPARE(categories.mid(0, 2), (QStringList{u"General"_s, u"News"_s}));
    // The two spellings compare equal without regard to case, so their order is left open.
    QVERIFY(categories.contains(u"Regional"_s) && categories.contains(u"regional"_s));
    QCOMPARE(model.countryMenuText(), u"Countries"_s);
    QCOMPARE(model.categoryMenuText(), u"Category"_s);
    model.setSelectedCountryCode(u"FR"_s);
    model.setSelectedCategory(u"News"_s);
    QCOMPARE(model.countryMenuText(), u"France"_s);
    QCOMPARE(model.categoryMenuText(), u"News"_s);
}

void TestChannelListModel::menusWithoutCountries()
{
    ChannelListModel model;
    model.setPlaylist({entry(u"A"_s), entry(u"B"_s, u""_s)});
    QVERIFY(model.countryCodes().isEmpty());
    QVERIFY(model.categories().isEmpty()); // an empty group title is no category
    // An entry without a country is shown under "Other", and without a group that word is all its
    // metadata.
    QCOMPARE(model.data(model.index(0), ChannelListModel::CountryNameRole).toString(), u"Other"_s);
    QCOMPARE(model.data(model.index(1), ChannelListModel::MetadataRole).toString(), u"Other"_s);
}

// Follows the check mark through the country menu as the filter changes from the menu and from the
// model, then tries the category menu.
void TestChannelListModel::filterMenuLines()
{
    ChannelListModel model;
    QAbstractItemModelTester tester(model.countryMenu());
    model.setPlaylist(sample);
    MenuListModel &countries = *model.countryMenu();
    // Fetches the line anew for each check, so that it is read as it stands after the last change.
    const auto line = [&](int row) {
        return countries.itemAt(row);
    };
    QCOMPARE(countries.count(), 5);
    QCOMPARE(line(0)->text, u"Countries"_s);
    QCOMPARE(line(0)->symbol, u"checkmark"_s);
    QVERIFY(line(1)->isSeparator);
    QCOMPARE(line(3)->text, englishCountryName(u"UK"_s));

    // Choosing a line sets the filter; the check mark moves with it, whoever changed the filter.
    countries.trigger(4);
    // QTRY_COMPARE runs the event loop while it waits, so the filter may also change a little
    // after trigger() returns.
    QTRY_COMPARE(model.selectedCountryCode(), u"US"_s);
    QCOMPARE(line(4)->symbol, u"checkmark"_s);
    QVERIFY(line(4)->isChecked);
    // Without the check mark the first line shows its own symbol, a globe, while a country line
    // shows "tv".
    QCOMPARE(line(0)->symbol, u"globe"_s);
    QCOMPARE(countries.data(countries.index(4), MenuListModel::IconNameRole).toString(),
             u"object-select-symbolic"_s);
    model.setSelectedCountryCode(u"FR"_s);
    QCOMPARE(line(4)->symbol, u"tv"_s);
    QCOMPARE(line(2)->symbol, u"checkmark"_s);
    // The first line stands for no filter, so choosing it empties the country code.
    countries.trigger(0);
    QTRY_COMPARE(model.selectedCountryCode(), QString());
    QCOMPARE(line(0)->symbol, u"checkmark"_s);

    // The category menu works alike; a list without values has no separator.
    model.categoryMenu()->trigger(3); // General, News, regional/Regional…
    QTRY_COMPARE(model.selectedCategory(), model.categories().at(1));
    model.setPlaylist({entry(u"A"_s)});
    QCOMPARE(model.categoryMenu()->count(), 1);
    QCOMPARE(model.categoryMenu()->separatorCount(), 0);
}

// The two flags say whether an address is permitted in a list from the web and in a local one. DIR
// stands for the temporary folder, which is known only when the test runs.
void TestChannelListModel::logoAddresses_data()
{
    QTest::addColumn<QString>("logo");
    QTest::addColumn<bool>("fromRemoteList");
    QTest::addColumn<bool>("fromLocalList");
    QTest::newRow("https") << u"https://127.0.0.1/logo.png"_s << true << true;
    QTest::newRow("http") << u"http://127.0.0.1/logo.png"_s << true << true;
    // A local file needs both a local list and a regular file that exists; the pipe, the folder
    // and the device below exist but are not regular files.
    QTest::newRow("regular local file") << u"file://DIR/logo.png"_s << false << true;
    QTest::newRow("absolute path") << u"DIR/logo.png"_s << false << true;
    QTest::newRow("pipe") << u"file://DIR/pipe"_s << false << false;
    QTest::newRow("folder") << u"file://DIR"_s << false << false;
    QTest::newRow("device") << u"file:///dev/zero"_s << false << false;
    QTest::newRow("missing file") << u"file://DIR/none.png"_s << false << false;
    QTest::newRow("relative") << u"logo.png"_s << false << false;
    QTest::newRow("data") << u"data:image/png;base64,AAAA"_s << false << false;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false << false;
    QTest::newRow("qrc") << u"qrc:/qt/qml/Tavrin/Ui/ContentView.qml"_s << false << false;
    QTest::newRow("http without a host") << u"http:///etc/passwd"_s << false << false;
}

void TestChannelListModel::logoAddresses()
{
    QFETCH(QString, logo);
    QFETCH(bool, fromRemoteList);
    QFETCH(bool, fromLocalList);
    QTemporaryDir dir;
    QFile file(dir.filePath(u"logo.png"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The content is no real picture, yet the address is expected to pass: the decision is about
    // the address and the kind of file.
    file.write("png");
    file.close();
    // A pipe that nobody writes: opening it would block the image loader for good.
    QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(u"pipe"_s)).constData(), 0600), 0);
    logo.replace(u"DIR"_s, dir.path());

    QCOMPARE(!permittedLogoURL(logo, LogoPolicy::webOnly).isEmpty(), fromRemoteList);
    QCOMPARE(!permittedLogoURL(logo, LogoPolicy::webAndLocalFiles).isEmpty(), fromLocalList);

    // What a row hands to its image is exactly that.
    ChannelListModel model;
    PlaylistEntry withLogo = entry(u"A"_s);
    withLogo.logoURL = logo;
    model.setPlaylist({withLogo}, LogoPolicy::webAndLocalFiles);
    QCOMPARE(model.data(model.index(0), ChannelListModel::LogoURLRole).toUrl(),
             permittedLogoURL(logo, LogoPolicy::webAndLocalFiles));
}

// Follows the mark by address alone, with no row chosen, through filters that show and hide the
// playing row.
void TestChannelListModel::playingChannelIsMarked()
{
    ChannelListModel model;
    model.setPlaylist(sample);
    QVERIFY(markedRows(model).isEmpty());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setPlayingURL(QUrl(sample[2].url));
    QCOMPARE(markedRows(model), QStringList{u"CNN"_s});
    // Only CNN gains a mark and none is lost, which takes a single signal.
    QCOMPARE(changed.size(), 1);
    // Filters come and go; the mark stays with the stream.
    model.setSelectedCountryCode(u"US"_s);
    QCOMPARE(markedRows(model), QStringList{u"CNN"_s});
    // CNN is filtered out here, so no row is marked, but the model keeps the address and marks it
    // again after resetFilters().
    model.setChannelSearch(u"weather"_s);
    QVERIFY(markedRows(model).isEmpty());
    model.resetFilters();
    QCOMPARE(markedRows(model), QStringList{u"CNN"_s});
    model.setPlayingURL(QUrl());
    QVERIFY(markedRows(model).isEmpty());
}

// When rows share an address, the one chosen with activate() carries the mark alone; without a
// choice all of them do. The steps build on each other, so their order matters.
void TestChannelListModel::chosenRowOfARepeatedAddressIsMarked()
{
    // The first and the third row name the same stream.
    QList<PlaylistEntry> list = {entry(u"News"_s), entry(u"Sport"_s), entry(u"News again"_s)};
    list[2].url = list[0].url;
    const QUrl repeated(list[0].url);
    ChannelListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPlaylist(list);
    QList<QUrl> requested;
    connect(&model, &ChannelListModel::playRequested, &model,
            [&](const QUrl &url) { requested.append(url); });
    // A row plays as the player then reports it: the address it asked for.
    const auto choose = [&](int row) {
        model.activate(row);
        model.setPlayingURL(requested.last());
    };

    // Opened from the address field, not from a row: every row of the address.
    model.setPlayingURL(repeated);
    QCOMPARE(markedRows(model), (QStringList{u"News"_s, u"News again"_s}));
    choose(2);
    QCOMPARE(markedRows(model), QStringList{u"News again"_s});
    // The other row of the same stream takes the mark, though the address stays the same.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    choose(0);
    QCOMPARE(markedRows(model), QStringList{u"News"_s});
    // Two rows change, one losing the mark and one gaining it, and a single signal has to cover
    // both.
    QCOMPARE(changed.size(), 1);
    // The filters leave the chosen row marked as it comes and goes.
    model.setChannelSearch(u"again"_s);
    QVERIFY(markedRows(model).isEmpty());
    model.setChannelSearch({});
    QCOMPARE(markedRows(model), QStringList{u"News"_s});
    // Something else plays, then the address comes back from the field: the choice is over.
    choose(1);
    QCOMPARE(markedRows(model), QStringList{u"Sport"_s});
    model.setPlayingURL(repeated);
    QCOMPARE(markedRows(model), (QStringList{u"News"_s, u"News again"_s}));
    // The list loaded again holds new entries: a choice from the old one marks none of them alone.
    choose(2);
    QList<PlaylistEntry> reloaded = list;
    // Names and addresses stay the same and only the ids change, which shows that a choice belongs
    // to an entry's id and not to its row.
    for (PlaylistEntry &e : reloaded)
        e.id = QUuid::createUuid();
    model.setPlaylist(reloaded);
    QCOMPARE(markedRows(model), (QStringList{u"News"_s, u"News again"_s}));
}

// showPlayingEntry() is given the entry itself, so it can tell rows with one address apart without
// activate(). It also emits revealRow when the entry is among the rows shown.
void TestChannelListModel::channelPlayingByZappingIsMarkedAndRevealed()
{
    QList<PlaylistEntry> list = {entry(u"News"_s), entry(u"Sport"_s), entry(u"News again"_s)};
    list[2].url = list[0].url;
    ChannelListModel model;
    model.setPlaylist(list);
    QSignalSpy revealed(&model, &ChannelListModel::revealRow);
    // The second row of a repeated address plays: it alone is marked, and brought into sight.
    model.showPlayingEntry(list[2]);
    QCOMPARE(markedRows(model), QStringList{u"News again"_s});
    QCOMPARE(revealed.size(), 1);
    QCOMPARE(revealed[0][0].toInt(), 2);
    // Rows are counted as shown.
    model.setChannelSearch(u"sport"_s);
    model.showPlayingEntry(list[1]);
    // Sport is second in the list but the only row left by the search, hence row 0.
    QCOMPARE(revealed.last()[0].toInt(), 0);
    // A channel the rows do not show is marked when they show it again, and not revealed now.
    model.showPlayingEntry(list[0]);
    // Still the two signals from before: News is hidden by the search, so there is no row to
    // reveal.
    QCOMPARE(revealed.size(), 2);
    model.setChannelSearch({});
    QCOMPARE(markedRows(model), QStringList{u"News"_s});
}

void TestChannelListModel::longTextIsCut()
{
    // A hostile list: a name and a category of 240,000 characters.
    const QString huge(240'000, u'x');
    ChannelListModel model;
    model.setPlaylist({entry(huge, huge, u"FR"_s)});
    const QString shown = model.data(model.index(0), ChannelListModel::NameRole).toString();
    // 200 characters and the ellipsis.
    QVERIFY(shown.size() <= 201);
    QVERIFY(shown.endsWith(u'\u2026'));
    // "Play " takes 5 characters, the two direction marks around the name 2 and the cut name up to
    // 201, which makes 208.
    QVERIFY(model.data(model.index(0), ChannelListModel::ToolTipRole).toString().size() <= 208);
    QVERIFY(model.data(model.index(0), ChannelListModel::MetadataRole).toString().size() <= 201);
    // The first value of the menu, after the line for all categories and the separator.
    QVERIFY(model.categoryMenu()->itemAt(2)->text.size() <= 201);
    model.setSelectedCategory(huge);
    QVERIFY(model.categoryMenuText().size() <= 201);
    QCOMPARE(model.rowCount(), 1); // the filter itself still compares the whole text
    // What plays is the whole entry.
    QSignalSpy played(&model, &ChannelListModel::playRequested);
    model.activate(0);
    // The name handed to the player keeps all its 240,000 characters; only the shown texts are
    // cut.
    QCOMPARE(played[0][1].toString().size(), huge.size());

    // A cut never splits a character outside the basic plane.
    QCOMPARE(elidedForDisplay(u"ab\U0001F4FA"_s, 3), u"ab\u2026"_s);
}

void TestChannelListModel::rowsAndCounts()
{
    ChannelListModel model;
    model.setPlaylist(sample);
    model.setSelectedCountryCode(u"US"_s);
    QCOMPARE(model.data(model.index(0), ChannelListModel::NameRole).toString(), u"CNN"_s);
    // Numbers count the rows shown: CNN is third in the list but gets 1, and Weather Now, the last
    // of seven, gets 2.
    QCOMPARE(model.data(model.index(0), ChannelListModel::NumberRole).toInt(), 1);
    QCOMPARE(model.data(model.index(1), ChannelListModel::NumberRole).toInt(), 2);
    // The group is set between direction marks, so a right-to-left title cannot reorder the text
    // around it.
    QCOMPARE(model.data(model.index(0), ChannelListModel::MetadataRole).toString(),
             u"United States  \u00B7  \u2068News\u2069"_s);
    QCOMPARE(model.data(model.index(1), ChannelListModel::ToolTipRole).toString(),
             u"Play \u2068Weather Now\u2069"_s);

    QSignalSpy played(&model, &ChannelListModel::playRequested);
    model.activate(1);
    QCOMPARE(played.size(), 1);
    // Row 1 of the filtered rows has to be traced back to entry 6 of the list.
    QCOMPARE(played[0][0].toUrl(), QUrl(sample[6].url));
    QCOMPARE(played[0][1].toString(), u"Weather Now"_s);
    QCOMPARE(played[0][2].toBool(), true);
    QCOMPARE(model.selectedCountryCode(), u"US"_s); // choosing a row changes nothing here
    // Only two rows are shown, so this row does not exist and no request is sent.
    model.activate(7);
    QCOMPARE(played.size(), 1);
}

// A new list replaces the entries but not the search or the country. "Daily News" matches the
// search, yet its country is DE and the filter still says FR, so 0 of 1 rows are shown until
// resetFilters().
void TestChannelListModel::filtersSurviveNewPlaylist()
{
    ChannelListModel model;
    model.setPlaylist(sample);
    model.setChannelSearch(u"news"_s);
    model.setSelectedCountryCode(u"FR"_s);
    model.setPlaylist({entry(u"Daily News"_s, std::nullopt, u"DE"_s)});
    QCOMPARE(model.selectedCountryCode(), u"FR"_s);
    QCOMPARE(model.channelSearch(), u"news"_s);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.countLine(), u"IPTV CHANNELS  \u00B7  0 / 1"_s);

    model.resetFilters();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.channelSearch(), QString());
    QCOMPARE(model.selectedCountryCode(), QString());
}

void TestChannelListModel::metadata_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("group"); // null: absent
    QTest::addColumn<QString>("expected");
    QTest::newRow("country and group") << u"France"_s << u"News"_s << u"France  \u00B7  \u2068News\u2069"_s;
    // "Other" is left out when there is a group to show, and the group then stands alone without
    // direction marks. The match is exact: "other" in the next row is kept like any country name.
    QTest::newRow("Other and group") << u"Other"_s << u"News"_s << u"News"_s;
    QTest::newRow("other in small letters")
        << u"other"_s << u"News"_s << u"other  \u00B7  \u2068News\u2069"_s;
    QTest::newRow("no group") << u"France"_s << QString() << u"France"_s;
    QTest::newRow("empty group") << u"France"_s << u""_s << u"France"_s;
}

void TestChannelListModel::metadata()
{
    QFETCH(QString, country);
    QFETCH(QString, group);
    QFETCH(QString, expected);
    // The column holds a plain QString, so a null one is turned into the absent group that
    // channelMetadata() takes as an optional.
    QCOMPARE(channelMetadata(country, group.isNull() ? std::nullopt : std::optional(group)), expected);
}

void TestChannelListModel::countryNames()
{
    QCOMPARE(englishCountryName(u"FR"_s), u"France"_s);
    QCOMPARE(englishCountryName(u"US"_s), u"United States"_s);
    QCOMPARE(englishCountryName(u"QQ"_s), u"QQ"_s); // no name: the code itself
    // A code with a letter outside ASCII also comes back unchanged.
    QCOMPARE(englishCountryName(u"ÉE"_s), u"ÉE"_s);
}

// Runs without a GUI application, as the tests read models and never show a window.
QTEST_GUILESS_MAIN(TestChannelListModel)
#include "tst_channellistmodel.moc"
