/*
 * Feeds playlist texts to the parser and compares what comes out with flat strings that are easy
 * to read in a table. Text that is already decoded goes through parse, which gives a list of
 * entries. Raw bytes go through parseData, which decodes them, reads the header line too and gives
 * either a parsed playlist or an error. The decoding step is also tested alone, and saved lists
 * from a data directory show the rules working together. The tests share nothing but two constant
 * base addresses and the helpers that flatten results or read files.
 */
#include "addresstext.h"
#include "playlistparser.h"

#include <QFile>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Relative addresses resolve against the folder of this address, so channel.m3u8 lands in /lists/,
// and the playlist's own query is not passed on to them.
const QUrl webPlaylist(u"http://example.com/lists/tv.m3u?token=1"_s);
const QUrl filePlaylist = QUrl::fromLocalFile(u"/home/user/lists/tv.m3u"_s);

// "name|url|logo|group|country", absent values as "-".
QString describe(const PlaylistEntry &entry)
{
    // An optional that is present but empty gives an empty field, which keeps it apart from the
    // dash of an absent one.
    return QStringList{entry.name, entry.url, entry.logoURL.value_or(u"-"_s),
                       entry.groupTitle.value_or(u"-"_s), entry.countryCode.value_or(u"-"_s)}
        .join(u'|');
}

// One line per entry in the parser's order, so comparing two lists also checks the number of
// entries and their sequence.
QStringList describe(const QList<PlaylistEntry> &entries)
{
    QStringList lines;
    for (const PlaylistEntry &entry : entries)
        lines.append(describe(entry));
    return lines;
}

// "tvg-id|tvg-name|tvg-chno", absent values as "-".
QString describeGuideKeys(const PlaylistEntry &entry)
{
    return QStringList{entry.tvgID.value_or(u"-"_s), entry.tvgName.value_or(u"-"_s),
                       entry.channelNumber.value_or(u"-"_s)}
        .join(u'|');
}

// "Name: value" per header, in order.
QStringList describe(const QList<PlaylistRequestHeader> &headers)
{
    QStringList lines;
    for (const PlaylistRequestHeader &header : headers)
        lines.append(QString::fromUtf8(header.name + ": " + header.value));
    return lines;
}

// A missing file ends the whole program with qFatal, since QVERIFY returns without a value and
// cannot be used in a function that gives one back. The file is opened without text mode, so the
// CRLF line ends of some lists reach the parser unchanged.
QByteArray readData(const QString &name)
{
    QFile file(QStringLiteral(TAVRIN_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test file %s", qPrintable(name));
    return file.readAll();
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first. The test then runs once for every row, and QFETCH takes the row's values by column name,
// so those names and types must agree in both slots.
class TestPlaylistParser : public QObject {
    Q_OBJECT

private slots:
    void entries_data();
    void entries();
    void shownNames_data();
    void shownNames();
    void guideKeys_data();
    void guideKeys();
    void header_data();
    void header();
    void requestHeaders_data();
    void requestHeaders();
    void lineBreaks_data();
    void lineBreaks();
    void identity();
    void decoding_data();
    void decoding();
    void loadErrors();
    void limits();
    void realPlaylists_data();
    void realPlaylists();
    void realPlaylistDetails();
};

void TestPlaylistParser::entries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QUrl>("base");
    QTest::addColumn<QStringList>("expected");

    // Ends with the comma, so a row only adds its title. The country list "us;ca" comes out as US,
    // its first piece in capitals, and the logo stays relative as written, unlike an entry's
    // address.
    const QString alpha =
        u"#EXTINF:-1 tvg-name=\"Alpha\" tvg-logo=\"logo.png\" group-title=\"News\" tvg-country=\"us;ca\","_s;
    // Begins with a line feed, which ends the #EXTINF line that a row puts before it. The next
    // constant is the same address without it, as results show it.
    const QString stream = u"\nhttp://cdn.example.net/live/alpha.m3u8"_s;
    const QString streamURL = u"http://cdn.example.net/live/alpha.m3u8"_s;

    QTest::newRow("all attributes, title trimmed")
        << alpha + u"  Alpha HD  "_s + stream << webPlaylist
        << QStringList{u"Alpha HD|"_s + streamURL + u"|logo.png|News|US"_s};
    // An entry's name is the first of these that is not blank: the title, tvg-name, the last part
    // of the address path, and the host. The rows from here to the bare addresses walk down that
    // order.
    QTest::newRow("blank title falls back to tvg-name")
        << alpha + u"   "_s + stream << webPlaylist
        << QStringList{u"Alpha|"_s + streamURL + u"|logo.png|News|US"_s};
    QTest::newRow("no comma falls back to tvg-name")
        << u"#EXTINF:-1 tvg-name=\"Alpha\""_s + stream << webPlaylist
        << QStringList{u"Alpha|"_s + streamURL + u"|-|-|-"_s};
    QTest::newRow("no title, no tvg-name: file name")
        << u"#EXTINF:-1 group-title=\"News\","_s + stream << webPlaylist
        << QStringList{u"alpha.m3u8|"_s + streamURL + u"|-|News|-"_s};
    // Commas inside quotes are skipped in the search for the title, yet one of them separates the
    // countries, so "us,ca" gives US.
    QTest::newRow("comma inside an attribute does not split the title")
        << u"#EXTINF:-1 tvg-country=\"us,ca\" tvg-name=\"x,y\",Beta"_s + stream << webPlaylist
        << QStringList{u"Beta|"_s + streamURL + u"|-|-|US"_s};
    // The title is cut at the last comma outside quotes, so a title that holds a comma itself
    // loses all that stands before it. The country comes from the end of the tvg-id.
    QTest::newRow("title keeps only its part after the last comma")
        << u"#EXTINF:-1 tvg-id=\"WOLODT1.us\",ABC 25 Columbia, SC"_s + stream << webPlaylist
        << QStringList{u"SC|"_s + streamURL + u"|-|-|US"_s};
    QTest::newRow("non-ASCII title") << u"#EXTINF:-1,Télé Ñ 台"_s + stream << webPlaylist
                                     << QStringList{u"Télé Ñ 台|"_s + streamURL + u"|-|-|-"_s};

    // Only the name is percent-decoded; the address keeps its %20 so that it can still be opened
    // as written.
    QTest::newRow("bare address: decoded file name")
        << u"http://example.com/ch/My%20Channel.ts"_s << webPlaylist
        << QStringList{u"My Channel.ts|http://example.com/ch/My%20Channel.ts|-|-|-"_s};
    // The empty part after the last slash is passed over, and "live" before it becomes the name.
    QTest::newRow("bare address: trailing slash") << u"http://example.com/live/"_s << webPlaylist
                                                  << QStringList{u"live|http://example.com/live/|-|-|-"_s};
    QTest::newRow("bare address: host")
        << u"http://example.com/"_s << webPlaylist << QStringList{u"example.com|http://example.com/|-|-|-"_s};
    QTest::newRow("bare address: host without path")
        << u"rtmp://media.example.com"_s << webPlaylist
        << QStringList{u"media.example.com|rtmp://media.example.com|-|-|-"_s};
    // The bytes FF FE are no UTF-8, so the path gives no name and the host is used rather than
    // replacement characters.
    QTest::newRow("bare address: escapes that are not UTF-8 give the host")
        << u"http://example.com/%FF%FE"_s << webPlaylist
        << QStringList{u"example.com|http://example.com/%FF%FE|-|-|-"_s};
    // These three bytes are valid UTF-8 for U+FEFF, but the character shows nothing, so the name
    // counts as blank and the host takes its place.
    QTest::newRow("bare address: a file name that is only U+FEFF names nothing")
        << u"https://example.com/live/%EF%BB%BF"_s << webPlaylist
        << QStringList{u"example.com|https://example.com/live/%EF%BB%BF|-|-|-"_s};
    QTest::newRow("title starting with U+FEFF shows without it")
        << u"#EXTINF:-1,\uFEFFName"_s + stream << webPlaylist
        << QStringList{u"Name|"_s + streamURL + u"|-|-|-"_s};
    // With neither a path nor a host to take a name from, the entry still gets one.
    QTest::newRow("bare address: Stream")
        << u"stream:"_s << webPlaylist << QStringList{u"Stream|stream:|-|-|-"_s};

    // Merging the two lines would leave the logo, the group News and the country FR on the second
    // entry. All three must be gone.
    QTest::newRow("second #EXTINF replaces the first entirely")
        << u"#EXTINF:-1 tvg-logo=\"http://img/a.png\" group-title=\"News\" tvg-country=\"FR\",First\n"
           "#EXTINF:-1 tvg-name=\"Second\""_s +
               stream
        << webPlaylist << QStringList{u"Second|"_s + streamURL + u"|-|-|-"_s};
    // The group stays Kids, so #EXTGRP does not override group-title. The referrer option has an
    // effect that this flat form leaves out; requestHeaders checks it.
    QTest::newRow("other directives keep the pending values")
        << u"#EXTINF:-1 group-title=\"Kids\",Gamma\n#EXTVLCOPT:http-referrer=https://x/\n# comment\n#EXTGRP:Other"_s +
               stream
        << webPlaylist << QStringList{u"Gamma|"_s + streamURL + u"|-|Kids|-"_s};
    // The second address gets no logo, group or country from the line before the first one, and
    // its name falls back to 2.ts.
    QTest::newRow("pending values apply to one address only")
        << u"#EXTINF:-1 tvg-logo=\"l.png\" group-title=\"G\" tvg-country=\"DE\",Delta\nhttp://a.example/1.ts\nhttp://a.example/2.ts"_s
        << webPlaylist
        << QStringList{u"Delta|http://a.example/1.ts|l.png|G|DE"_s, u"2.ts|http://a.example/2.ts|-|-|-"_s};
    // Directives are matched in exact case, unlike attribute names, so this line does not replace
    // the title Kept.
    QTest::newRow("lower-case #extinf is only a comment")
        << u"#EXTINF:-1,Kept\n#extinf:-1,Ignored"_s + stream << webPlaylist
        << QStringList{u"Kept|"_s + streamURL + u"|-|-|-"_s};
    QTest::newRow("leftover values after the last address are dropped")
        << u"#EXTINF:-1,One"_s + stream + u"\n#EXTINF:-1,Two"_s << webPlaylist
        << QStringList{u"One|"_s + streamURL + u"|-|-|-"_s};

    // Three letters make no country code, so the tvg-id decides. The feed suffix after @ is cut
    // off first, which leaves cnn.us and its ending us.
    QTest::newRow("country: USA is no code, inferred from tvg-id")
        << u"#EXTINF:-1 tvg-id=\"cnn.us@HD\" tvg-country=\"USA\",C"_s + stream << webPlaylist
        << QStringList{u"C|"_s + streamURL + u"|-|-|US"_s};
    QTest::newRow("country: value trimmed first")
        << u"#EXTINF:-1 tvg-country=\" gb \",C"_s + stream << webPlaylist
        << QStringList{u"C|"_s + streamURL + u"|-|-|GB"_s};
    QTest::newRow("country: plain country attribute")
        << u"#EXTINF:-1 country=\"it\",C"_s + stream << webPlaylist
        << QStringList{u"C|"_s + streamURL + u"|-|-|IT"_s};
    // The attribute's name decides and not its place, as country stands first on this line.
    QTest::newRow("country: tvg-country wins over country")
        << u"#EXTINF:-1 country=\"it\" tvg-country=\"es\",C"_s + stream << webPlaylist
        << QStringList{u"C|"_s + streamURL + u"|-|-|ES"_s};
    // Blanks separate pieces as semicolons do, and empty pieces are passed over: ";; ca us" gives
    // CA.
    QTest::newRow("country: first piece of a list")
        << u"#EXTINF:-1 tvg-country=\";; ca us\",C"_s + stream << webPlaylist
        << QStringList{u"C|"_s + streamURL + u"|-|-|CA"_s};
    // The two characters need not be ASCII letters, and capitals are made by Unicode rules.
    QTest::newRow("country: accented two-letter value")
        << u"#EXTINF:-1 tvg-country=\"ée\",C"_s + stream << webPlaylist
        << QStringList{u"C|"_s + streamURL + u"|-|-|ÉE"_s};
    // The ending is only put in capitals. UK is not turned into GB, the code that ISO 3166 has for
    // the country.
    QTest::newRow("tvg-id: bbcone.uk") << u"#EXTINF:-1 tvg-id=\"bbcone.uk\",C"_s + stream << webPlaylist
                                       << QStringList{u"C|"_s + streamURL + u"|-|-|UK"_s};
    // An id of just two letters is taken as the country itself, while espn in the next row has no
    // dot and too many letters.
    QTest::newRow("tvg-id: fr") << u"#EXTINF:-1 tvg-id=\"fr\",C"_s + stream << webPlaylist
                                << QStringList{u"C|"_s + streamURL + u"|-|-|FR"_s};
    QTest::newRow("tvg-id: espn") << u"#EXTINF:-1 tvg-id=\"espn\",C"_s + stream << webPlaylist
                                  << QStringList{u"C|"_s + streamURL + u"|-|-|-"_s};
    // The ending com has three letters, so an ordinary domain name gives no country.
    QTest::newRow("tvg-id: example.com") << u"#EXTINF:-1 tvg-id=\"example.com\",C"_s + stream << webPlaylist
                                         << QStringList{u"C|"_s + streamURL + u"|-|-|-"_s};
    QTest::newRow("tvg-id: feed suffix") << u"#EXTINF:-1 tvg-id=\"RakutenViki.es@Spain\",C"_s + stream
                                         << webPlaylist << QStringList{u"C|"_s + streamURL + u"|-|-|ES"_s};

    QTest::newRow("attribute names in any case")
        << u"#EXTINF:-1 TVG-NAME=\"Upper\" Group-Title=\"Mixed\""_s + stream << webPlaylist
        << QStringList{u"Upper|"_s + streamURL + u"|-|Mixed|-"_s};
    // Only the broken attribute is lost: group-title before it still counts. Without tvg-name or a
    // title, the name comes from the address.
    QTest::newRow("attribute without closing quote is absent")
        << u"#EXTINF:-1 group-title=\"News\" tvg-name=\"Open"_s + stream << webPlaylist
        << QStringList{u"alpha.m3u8|"_s + streamURL + u"|-|News|-"_s};
    // Values are trimmed before the test for emptiness, so two spaces count as absent, too.
    QTest::newRow("empty and blank attribute values are absent")
        << u"#EXTINF:-1 group-title=\"\" tvg-logo=\"  \" tvg-name=\" Named \""_s + stream << webPlaylist
        << QStringList{u"Named|"_s + streamURL + u"|-|-|-"_s};
    QTest::newRow("logo with a space is encoded")
        << u"#EXTINF:-1 tvg-logo=\"http://img.example/my logo.png\",L"_s + stream << webPlaylist
        << QStringList{u"L|"_s + streamURL + u"|http://img.example/my%20logo.png|-|-"_s};
    // A space can be encoded in a path but not in a host, so this logo is dropped while its entry
    // stays.
    QTest::newRow("logo that is no address is absent")
        << u"#EXTINF:-1 tvg-logo=\"http://bad host/x.png\",L"_s + stream << webPlaylist
        << QStringList{u"L|"_s + streamURL + u"|-|-|-"_s};

    QTest::newRow("relative file name next to a web playlist")
        << u"#EXTINF:-1,R\nchannel.m3u8"_s << webPlaylist
        << QStringList{u"R|http://example.com/lists/channel.m3u8|-|-|-"_s};
    QTest::newRow("relative path with query")
        << u"#EXTINF:-1,R\nsub/ch.ts?x=1"_s << webPlaylist
        << QStringList{u"R|http://example.com/lists/sub/ch.ts?x=1|-|-|-"_s};
    // The two dots climb from /lists/ to the root of the host.
    QTest::newRow("relative dot segments")
        << u"#EXTINF:-1,R\n../up.ts"_s << webPlaylist << QStringList{u"R|http://example.com/up.ts|-|-|-"_s};
    QTest::newRow("root-relative path") << u"#EXTINF:-1,R\n/live/x.ts"_s << webPlaylist
                                        << QStringList{u"R|http://example.com/live/x.ts|-|-|-"_s};
    QTest::newRow("relative file name next to a local playlist")
        << u"chan.ts"_s << filePlaylist << QStringList{u"chan.ts|file:///home/user/lists/chan.ts|-|-|-"_s};
    // The name shows the space as it is, while the address holds it as %20.
    QTest::newRow("relative name with a space next to a local playlist")
        << u"My Film.mp4"_s << filePlaylist
        << QStringList{u"My Film.mp4|file:///home/user/lists/My%20Film.mp4|-|-|-"_s};
    QTest::newRow("address with a space is encoded")
        << u"#EXTINF:-1,S\nhttp://example.com/a b.ts"_s << webPlaylist
        << QStringList{u"S|http://example.com/a%20b.ts|-|-|-"_s};
    // The bracket of the IPv6 host is never closed, so this line makes no entry. It does not use
    // up the pending title either, which goes to the next good address.
    QTest::newRow("address that forms no address is skipped, values kept")
        << u"#EXTINF:-1,Kept\nhttp://[::1\nhttp://example.com/ok.ts"_s << webPlaylist
        << QStringList{u"Kept|http://example.com/ok.ts|-|-|-"_s};
    // Trimming covers Unicode blanks such as U+00A0, U+3000 and U+2003, not just ASCII ones. It
    // comes before the test for a leading #, so an indented directive is still recognized.
    QTest::newRow("surrounding blanks of every kind are trimmed")
        << u"\t #EXTINF:-1,T \u00A0\n\u3000 http://example.com/t.ts\u2003 "_s << webPlaylist
        << QStringList{u"T|http://example.com/t.ts|-|-|-"_s};

    // Here parse gives an empty list. For a text without addresses parseData reports
    // PlaylistError::empty instead, as loadErrors shows.
    QTest::newRow("only comments") << u"#EXTM3U\n# nothing here\n#EXTINF:-1,Orphan\n"_s << webPlaylist
                                   << QStringList{};
    QTest::newRow("empty text") << QString() << webPlaylist << QStringList{};
}

void TestPlaylistParser::entries()
{
    QFETCH(QString, text);
    QFETCH(QUrl, base);
    QFETCH(QStringList, expected);
    QCOMPARE(describe(PlaylistParser::parse(text, base)), expected);
}

void TestPlaylistParser::shownNames_data()
{
    QTest::addColumn<QString>("line"); // an #EXTINF line and an address
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("group"); // "-" for none

    // A null group leaves the attribute out. The test is isNull and not isEmpty, so a group that
    // is empty but not null would still write group-title with nothing between its quotes.
    const auto entry = [](const QString &title, const QString &group = QString()) {
        return u"#EXTINF:-1"_s + (group.isNull() ? QString() : u" group-title=\""_s + group + u'"') + u',' +
               title + u"\nhttp://a.example/live/x.ts"_s;
    };
    // U+202E makes the text after it display from right to left until U+202C, so the name would
    // read differently from what it holds. Both characters go and the visible text stays in its
    // stored order.
    QTest::newRow("right-to-left override")
        << entry(u"BBC \u202E4pm.exe\u202C One"_s) << u"BBC 4pm.exe One"_s << u"-"_s;
    QTest::newRow("embeddings, isolates and marks")
        << entry(u"\u202AA\u202B\u202DB\u2066C\u2067D\u2068E\u2069\u200EF\u200FG\u061CH"_s) << u"ABCDEFGH"_s
        << u"-"_s;
    // Each of these characters has no shape of its own, so PayPal would look the same yet fail to
    // match a search for it.
    QTest::newRow("zero-width and invisible characters")
        << entry(u"Pay\u200BPal \u2060Pay\uFEFFPal Pay\u00ADPal Pay\u180EPal Pay\u2062Pal"_s)
        << u"PayPal PayPal PayPal PayPal PayPal"_s << u"-"_s;
    // Only the control characters go. What is printable in an escape sequence stays, so ESC
    // followed by [2J leaves [2J behind, and the tab becomes a space so that Now and Live do not
    // run together.
    QTest::newRow("C0 and C1 controls, a tab becomes a space")
        << entry(u"News\x1B[2J\x07\x08\u0000 \u009B\u0090Now\tLive"_s) << u"News[2J Now Live"_s << u"-"_s;
    QTest::newRow("joiners between Latin letters") << entry(u"Pa\u200Dy\u200CPal"_s) << u"PayPal"_s << u"-"_s;
    // U+200D joins several emoji into one picture, and without it they would show side by side.
    // The character before it may be a variation selector or a skin tone, as in the flag and the
    // last sequence, so a check for a plain emoji on each side would not be enough.
    QTest::newRow("joiner inside emoji sequences kept")
        << entry(u"\U0001F469\u200D\U0001F469\u200D\U0001F467 \U0001F3F3\uFE0F\u200D\U0001F308 "
                 "\U0001F469\U0001F3FD\u200D\U0001F692"_s)
        << u"\U0001F469\u200D\U0001F469\u200D\U0001F467 \U0001F3F3\uFE0F\u200D\U0001F308 "
           "\U0001F469\U0001F3FD\u200D\U0001F692"_s
        << u"-"_s;
    // With an emoji on one side only there is nothing to join. This drops the joiners at the
    // start, before the space and at the end.
    QTest::newRow("joiner at an emoji's edge dropped")
        << entry(u"\u200D\U0001F4FA\u200D TV\u200D"_s) << u"\U0001F4FA TV"_s << u"-"_s;
    // U+200C keeps two Arabic letters from connecting and is part of the correct spelling here, so
    // dropping it would change how the word looks.
    QTest::newRow("non-joiner in a Persian word kept")
        << entry(u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"_s)
        << u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"_s << u"-"_s;
    // The joiner follows a virama, U+094D, where it chooses the shape of the consonant before it.
    QTest::newRow("joiner in a Devanagari conjunct kept")
        << entry(u"\u0915\u094D\u200D\u0937"_s) << u"\u0915\u094D\u200D\u0937"_s << u"-"_s;
    // Cyrillic letters do not connect, so here the character would only make two names that look
    // alike differ.
    QTest::newRow("non-joiner between Cyrillic letters dropped")
        << entry(u"\u0420\u200C\u0422\u0420"_s) << u"\u0420\u0422\u0420"_s << u"-"_s;
    // Cleaning has to come before trimming. Trimming first would stop at U+200B and U+202E and
    // leave the blanks beside them in the name.
    QTest::newRow("what is cleaned away at the edges leaves no blanks")
        << entry(u"\u200B  Name \u202E "_s) << u"Name"_s << u"-"_s;
    // Emptiness is judged on the cleaned title, and the tvg-name that replaces it is cleaned in
    // turn.
    QTest::newRow("a title of hidden characters falls back to tvg-name")
        << u"#EXTINF:-1 tvg-name=\"\u202EReal\",\u200B\u202E\u2066\nhttp://a.example/live/x.ts"_s << u"Real"_s
        << u"-"_s;
    QTest::newRow("nothing shown at all falls back to the address")
        << entry(u"\u200B\u202E"_s) << u"x.ts"_s << u"-"_s;
    // The percent escapes stand for U+202E, U+202C and a bell, which appear only once the address
    // is decoded, so cleaning must follow decoding.
    QTest::newRow("address names are cleaned too")
        << u"#EXTINF:-1,\nhttp://a.example/%E2%80%AEst.ts%E2%80%AC%07"_s << u"st.ts"_s << u"-"_s;
    QTest::newRow("groups cleaned") << entry(u"N"_s, u"\u202ENews\u200B"_s) << u"N"_s << u"News"_s;
    // A group that cleans away to nothing becomes absent rather than a group with an empty name.
    QTest::newRow("group of hidden characters is no group")
        << entry(u"N"_s, u"\u200B\u2069"_s) << u"N"_s << u"-"_s;
    QTest::newRow("plain names untouched") << entry(u"Caf\u00E9 \u00A9 \u20AC \u2605 TV"_s, u"G"_s)
                                           << u"Caf\u00E9 \u00A9 \u20AC \u2605 TV"_s << u"G"_s;
}

// Names and groups are what they show: search matches them as they are read.
void TestPlaylistParser::shownNames()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QString, group);
    const auto entries = PlaylistParser::parse(line, webPlaylist);
    // QCOMPARE leaves the test when the sizes differ, so the lines below do not index an empty
    // list.
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].name, name);
    QCOMPARE(entries[0].groupTitle.value_or(u"-"_s), group);
}

void TestPlaylistParser::guideKeys_data()
{
    QTest::addColumn<QString>("extinf");
    QTest::addColumn<QString>("expected");
    // The tvg-name is kept for the guide even though the title gives the entry its name.
    QTest::newRow("all three, trimmed")
        << u"#EXTINF:-1 tvg-id=\" bbc1.uk \" tvg-name=\" BBC One \" tvg-chno=\" 101 \",BBC One HD"_s
        << u"bbc1.uk|BBC One|101"_s;
    QTest::newRow("none") << u"#EXTINF:-1 group-title=\"News\",Plain"_s << u"-|-|-"_s;
    QTest::newRow("empty values are absent")
        << u"#EXTINF:-1 tvg-id=\"\" tvg-name=\"  \" tvg-chno=\"\",E"_s << u"-|-|-"_s;
    // Both spellings name the same attribute, so One.us is kept and two.us ignored.
    QTest::newRow("any letter case, first occurrence wins")
        << u"#EXTINF:-1 TVG-ID=\"One.us\" tvg-id=\"two.us\" Tvg-Chno=\"7\",N"_s << u"One.us|-|7"_s;
    QTest::newRow("UTF-8 kept as written")
        << u"#EXTINF:-1 tvg-id=\"Ñandú.ar\" tvg-name=\"Ñandú\",N"_s << u"Ñandú.ar|Ñandú|-"_s;
}

// The keys that tie a channel to a guide belong to the address after the #EXTINF only.
void TestPlaylistParser::guideKeys()
{
    QFETCH(QString, extinf);
    QFETCH(QString, expected);
    // The second address has no #EXTINF of its own and shows whether the keys of the first one
    // leak into it.
    const auto entries =
        PlaylistParser::parse(extinf + u"\nhttp://a.example/1.ts\nhttp://a.example/2.ts"_s, webPlaylist);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(describeGuideKeys(entries[0]), expected);
    QCOMPARE(describeGuideKeys(entries[1]), u"-|-|-"_s);
}

void TestPlaylistParser::header_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("guides");
    QTest::addColumn<QString>("title"); // "-" for none

    // Starts with a line feed to end the header line before it, and holds the address that the
    // test counts.
    const QString entry = u"\n#EXTINF:-1,A\nhttp://a.example/a.ts"_s;
    QTest::newRow("no header") << u"http://a.example/a.ts"_s << QStringList{} << u"-"_s;
    QTest::newRow("bare header") << u"#EXTM3U"_s + entry << QStringList{} << u"-"_s;
    QTest::newRow("x-tvg-url") << u"#EXTM3U x-tvg-url=\"https://epg.example/guide.xml.gz\""_s + entry
                               << QStringList{u"https://epg.example/guide.xml.gz"_s} << u"-"_s;
    // The piece after the last comma is empty and dropped, and the second mention of a.xml adds
    // nothing.
    QTest::newRow("comma-separated, trimmed, each once, in order")
        << u"#EXTM3U x-tvg-url=\" http://e.example/a.xml , https://e.example/b.xml,http://e.example/a.xml,\""_s +
               entry
        << QStringList{u"http://e.example/a.xml"_s, u"https://e.example/b.xml"_s} << u"-"_s;
    // The addresses of all the attributes go into one list without repeats: 1, then 2, then 1 and
    // 3 give 1, 2, 3.
    QTest::newRow("all three spellings, any letter case")
        << u"#EXTM3U url-tvg=\"http://e.example/1.xml\" TVG-URL=\"http://e.example/2.xml\" "
           "x-tvg-url=\"http://e.example/1.xml,http://e.example/3.xml\""_s +
               entry
        << QStringList{u"http://e.example/1.xml"_s, u"http://e.example/2.xml"_s, u"http://e.example/3.xml"_s}
        << u"-"_s;
    // An absolute path is kept as written, not turned into a file address. The bare x is dropped
    // as well, so guides are not resolved against the playlist as entries are.
    QTest::newRow("local files kept, other schemes dropped")
        << u"#EXTM3U x-tvg-url=\"/srv/guide.xml,file:///srv/g2.xml,javascript:alert(1),ftp://e.example/g,x\""_s +
               entry
        << QStringList{u"/srv/guide.xml"_s, u"file:///srv/g2.xml"_s} << u"-"_s;
    QTest::newRow("title attribute") << u"#EXTM3U title=\" My TV \" x-tvg-url=\"http://e.example/g.xml\""_s +
                                            entry
                                     << QStringList{u"http://e.example/g.xml"_s} << u"My TV"_s;
    // The comma between the two guides is inside quotes, so the title begins only after the
    // closing quote.
    QTest::newRow("title after the last comma outside quotes")
        << u"#EXTM3U x-tvg-url=\"http://e.example/a.xml,http://e.example/b.xml\", Sports Pack "_s + entry
        << QStringList{u"http://e.example/a.xml"_s, u"http://e.example/b.xml"_s} << u"Sports Pack"_s;
    QTest::newRow("attribute title wins over the comma")
        << u"#EXTM3U title=\"Named\",Trailing"_s + entry << QStringList{} << u"Named"_s;
    // Several lists may have been pasted into one text, so a header line counts anywhere. Guides
    // add up, while a title that is already set stays.
    QTest::newRow("lists joined: every guide, the first title")
        << u"#EXTM3U x-tvg-url=\"http://e.example/1.xml\",First"_s + entry +
               u"\n#EXTM3U x-tvg-url=\"http://e.example/2.xml\",Second"_s + entry
        << QStringList{u"http://e.example/1.xml"_s, u"http://e.example/2.xml"_s} << u"First"_s;
    // The tag has to end right after #EXTM3U, so a plain test for how the line begins would be
    // wrong here.
    QTest::newRow("a longer tag is no header")
        << u"#EXTM3UX x-tvg-url=\"http://e.example/g.xml\""_s + entry << QStringList{} << u"-"_s;
    QTest::newRow("unterminated value")
        << u"#EXTM3U x-tvg-url=\"http://e.example/g.xml"_s + entry << QStringList{} << u"-"_s;
}

void TestPlaylistParser::header()
{
    QFETCH(QString, text);
    QFETCH(QStringList, guides);
    QFETCH(QString, title);
    // Goes in as bytes, since the header is part of the parsed playlist and not of the list that
    // parse gives.
    const auto result = PlaylistParser::parseData(text.toUtf8(), webPlaylist);
    const auto &parsed = std::get<ParsedPlaylist>(result);
    QCOMPARE(parsed.header.guideAddresses, guides);
    QCOMPARE(parsed.header.title.value_or(u"-"_s), title);
    // A row has as many entries as it repeats this address: one, or two for the joined lists.
    // Header lines must neither add nor swallow any.
    QCOMPARE(parsed.entries.size(), text.count(u"a.example/a.ts"_s));
}

// The texts are bytes rather than QString because some rows hold raw control characters. The
// expected headers are listed in order, which the test compares too.
void TestPlaylistParser::requestHeaders_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("headers");

    const QString stream = u"http://a.example/live.m3u8"_s;
    QTest::newRow("none") << QByteArray("#EXTINF:-1,A\nhttp://a.example/live.m3u8") << stream
                          << QStringList{};
    // The option http-referrer becomes the header Referer, which HTTP spells with a single r in
    // the middle.
    QTest::newRow("EXTVLCOPT user agent and referrer")
        << QByteArray("#EXTINF:-1,A\n#EXTVLCOPT:http-user-agent=Mozilla/5.0 (X11)\n"
                      "#EXTVLCOPT:http-referrer=https://site.example/\nhttp://a.example/live.m3u8")
        << stream << QStringList{u"User-Agent: Mozilla/5.0 (X11)"_s, u"Referer: https://site.example/"_s};
    // Options wait for the next address by themselves, so an #EXTINF that replaces the pending
    // title and attributes does not clear them.
    QTest::newRow("options before the EXTINF apply too")
        << QByteArray("#EXTVLCOPT:http-user-agent=UA\n#EXTINF:-1,A\nhttp://a.example/live.m3u8") << stream
        << QStringList{u"User-Agent: UA"_s};
    // Option names match in any letter case, and the value is trimmed, so " two " takes the place
    // of one and no second User-Agent appears.
    QTest::newRow("later value replaces the earlier")
        << QByteArray("#EXTVLCOPT:http-user-agent=one\n#EXTVLCOPT:HTTP-USER-AGENT= two \n"
                      "http://a.example/live.m3u8")
        << stream << QStringList{u"User-Agent: two"_s};
    // Options outside the accepted headers are ignored, so a list cannot set a proxy, an output
    // file or a script through its entries.
    QTest::newRow("other player options ignored")
        << QByteArray(
               "#EXTVLCOPT:network-caching=1000\n#EXTVLCOPT:http-proxy=http://evil.example\n"
               "#EXTVLCOPT:sout=file/ts:/tmp/x.ts\n#EXTVLCOPT:script=x.lua\nhttp://a.example/live.m3u8")
        << stream << QStringList{};
    // The value is split at & and at the first = before it is decoded. That way a%3D1%3B%20b%3D2
    // becomes the single cookie value a=1; b=2. X-Forwarded-For is not among the accepted names
    // and is dropped.
    QTest::newRow("KODIPROP stream headers, percent-encoded")
        << QByteArray("#KODIPROP:inputstream.adaptive.manifest_type=hls\n"
                      "#KODIPROP:inputstream.adaptive.stream_headers=user-agent=Kodi%2F20.0&"
                      "Referer=https%3A%2F%2Fs.example%2F&Origin=https://s.example&Cookie=a%3D1%3B%20b%3D2&"
                      "X-Forwarded-For=1.2.3.4\nhttp://a.example/live.m3u8")
        << stream
        << QStringList{u"User-Agent: Kodi/20.0"_s, u"Referer: https://s.example/"_s,
                       u"Origin: https://s.example"_s, u"Cookie: a=1; b=2"_s};
    QTest::newRow("address suffix cut off")
        << QByteArray(
               "#EXTINF:-1,A\nhttp://a.example/live.m3u8|User-Agent=VLC%2F3.0&Referer=https://r.example/")
        << stream << QStringList{u"User-Agent: VLC/3.0"_s, u"Referer: https://r.example/"_s};
    // The suffix replaces the values of headers that are already set, which keep their place, and
    // adds Origin after them. Both spellings, referer and referrer, lead to the same header.
    QTest::newRow("address suffix adds to and overrides the option lines")
        << QByteArray("#EXTVLCOPT:http-user-agent=line\n#EXTVLCOPT:http-referrer=https://l.example/\n"
                      "http://a.example/live.m3u8|user-agent=suffix&referrer=https://s.example/"
                      "&Origin=https://o.example")
        << stream
        << QStringList{u"User-Agent: suffix"_s, u"Referer: https://s.example/"_s,
                       u"Origin: https://o.example"_s};
    // Everything from the bar on is cut off even if nothing in it is usable: Host is not accepted,
    // =x has no name and novalue has no value.
    QTest::newRow("suffix of other options only leaves a clean address")
        << QByteArray("http://a.example/live.m3u8|seekable=0&Host=evil.example&=x&novalue") << stream
        << QStringList{};
    // Decoded, %0D%0A would end the header and begin another one in the request. The whole header
    // is dropped rather than shortened, as is the cookie with a NUL, and the good Referer between
    // them stays.
    QTest::newRow("CR or LF smuggled in by percent-encoding is dropped")
        << QByteArray("http://a.example/live.m3u8|User-Agent=a%0D%0AX-Evil:%201&Referer=https://ok.example/"
                      "&Cookie=c%00d")
        << stream << QStringList{u"Referer: https://ok.example/"_s};
    // DEL, 0x7f, counts as a control character too, although it lies above the printable ASCII
    // range.
    QTest::newRow("control characters in option lines are dropped")
        << QByteArray("#EXTVLCOPT:http-user-agent=a\x01b\n#EXTVLCOPT:http-referrer=r\x7f\n"
                      "#EXTVLCOPT:http-origin=https://o.example\nhttp://a.example/live.m3u8")
        << stream << QStringList{u"Origin: https://o.example"_s};
    QTest::newRow("empty values are dropped")
        << QByteArray("#EXTVLCOPT:http-user-agent=\nhttp://a.example/live.m3u8|Referer=") << stream
        << QStringList{};
    // The suffix must be cut off before the address is resolved, or it would end up as part of the
    // path.
    QTest::newRow("relative address with a suffix resolves clean")
        << QByteArray("live/x.m3u8|Referer=https://r.example/") << u"http://example.com/lists/live/x.m3u8"_s
        << QStringList{u"Referer: https://r.example/"_s};
}

// Options apply to the next address only, and the address never keeps them.
void TestPlaylistParser::requestHeaders()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, url);
    QFETCH(QStringList, headers);
    // An extra address without options follows each text, to show that nothing carries over to it.
    const auto result = PlaylistParser::parseData(text + "\nhttp://a.example/next.ts", webPlaylist);
    const auto &entries = std::get<ParsedPlaylist>(result).entries;
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].url, url);
    QCOMPARE(describe(entries[0].requestHeaders), headers);
    QCOMPARE(entries[1].url, u"http://a.example/next.ts"_s);
    QVERIFY(entries[1].requestHeaders.isEmpty());
}

void TestPlaylistParser::lineBreaks_data()
{
    QTest::addColumn<QString>("lineBreak");
    QTest::newRow("LF") << u"\n"_s;
    QTest::newRow("CR") << u"\r"_s;
    QTest::newRow("CRLF") << u"\r\n"_s;
    QTest::newRow("VT") << u"\v"_s;
    QTest::newRow("FF") << u"\f"_s;
    QTest::newRow("NEL") << u"\u0085"_s;
    QTest::newRow("LS") << u"\u2028"_s;
    QTest::newRow("PS") << u"\u2029"_s;
}

void TestPlaylistParser::lineBreaks()
{
    QFETCH(QString, lineBreak);
    // An unrecognized separator would leave one long line that begins with #EXTM3U, and so no
    // entries. For CRLF an empty line between the two characters would do no harm.
    const QString text = QStringList{u"#EXTM3U"_s, u"#EXTINF:-1 group-title=\"G\",One"_s,
                                     u"http://a.example/1.ts"_s, u"http://a.example/2.ts"_s}
                             .join(lineBreak);
    QCOMPARE(describe(PlaylistParser::parse(text, webPlaylist)),
             (QStringList{u"One|http://a.example/1.ts|-|G|-"_s, u"2.ts|http://a.example/2.ts|-|-|-"_s}));
}

void TestPlaylistParser::identity()
{
    const QString text = u"http://a.example/1.ts\nhttp://a.example/2.ts\nhttp://a.example/3.ts"_s;
    const QList<PlaylistEntry> first = PlaylistParser::parse(text, webPlaylist);
    const QList<PlaylistEntry> second = PlaylistParser::parse(text, webPlaylist);
    QCOMPARE(first.size(), 3);

    QSet<QUuid> ids;
    for (const PlaylistEntry &entry : first + second) {
        // Version 4 of the DCE variant is the random kind of UUID, so an id is not derived from
        // the name or address.
        QCOMPARE(entry.id.version(), QUuid::Random);
        QCOMPARE(entry.id.variant(), QUuid::DCE);
        ids.insert(entry.id);
    }
    // Two parses of the same three addresses must give six ids, so an id cannot be used to find a
    // channel again after a reload.
    QCOMPARE(ids.size(), 6);

    // Same text, fresh identities: equal in everything but id, so not equal.
    QCOMPARE_NE(first[0], second[0]);
    PlaylistEntry copy = second[0];
    copy.id = first[0].id;
    QCOMPARE(copy, first[0]);
    QCOMPARE(qHash(copy), qHash(first[0]));
    // One differing member is enough to make the entries unequal again although their ids match.
    copy.countryCode = u"FR"_s;
    QCOMPARE_NE(copy, first[0]);
}

void TestPlaylistParser::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8") << QByteArray("#EXTINF:-1,Caf\xC3\xA9") << u"#EXTINF:-1,Café"_s;
    // A lone E9 is no valid UTF-8, so the text is read as Latin-1, where that byte is é.
    QTest::newRow("Latin-1 when not UTF-8") << QByteArray("#EXTINF:-1,Caf\xE9") << u"#EXTINF:-1,Café"_s;
    QTest::newRow("byte-order mark dropped") << QByteArray("\xEF\xBB\xBF#EXTM3U") << u"#EXTM3U"_s;
    // C3 announces a second byte that never comes, and as Latin-1 it is Ã.
    QTest::newRow("truncated UTF-8 sequence is Latin-1") << QByteArray("A\xC3") << u"AÃ"_s;
    // These bytes would encode the surrogate U+D800, which UTF-8 forbids, so each of them becomes
    // one Latin-1 character.
    QTest::newRow("encoded surrogate is not UTF-8") << QByteArray("\xED\xA0\x80") << u"í\u00A0\u0080"_s;
    QTest::newRow("empty") << QByteArray() << QString();
    // As some editors save: the mark decides, before the UTF-8 and Latin-1 rule.
    QTest::newRow("UTF-16 LE with its mark")
        << QByteArray("\xFF\xFE#\0E\0,\0\xE9\0\x30\x75", 12) << u"#E,é\u7530"_s;
    QTest::newRow("UTF-16 BE with its mark")
        << QByteArray("\xFE\xFF\0#\0E\0,\0\xE9\x75\x30", 12) << u"#E,é\u7530"_s;
    // The literal is split because the A would otherwise be read as another hex digit of \xFE. The
    // lone B is half a character and gives U+FFFD instead of being lost silently.
    QTest::newRow("UTF-16: odd last byte") << QByteArray("\xFF\xFE"
                                                         "A\0B",
                                                         5)
                                           << u"A\uFFFD"_s;
    // Without a mark: a NUL in every second byte of the first characters, on the side the order puts it.
    const QString list = u"#EXTM3U\n#EXTINF:-1,Caf\u00E9 \u7530\U0001F4FA\nhttp://a.example/x.ts\n"_s;
    // Writes each UTF-16 unit as two bytes in the chosen order. The emoji is two units in a
    // QString, so it goes out as a surrogate pair that the decoder has to join again.
    const auto utf16 = [&](bool littleEndian, bool mark) {
        QByteArray bytes = mark ? QByteArray(littleEndian ? "\xFF\xFE" : "\xFE\xFF") : QByteArray();
        for (const QChar c : list) {
            const char low = static_cast<char>(c.unicode() & 0xFF);
            const char high = static_cast<char>(c.unicode() >> 8);
            bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
        }
        return bytes;
    };
    QTest::newRow("UTF-16 LE list with its mark") << utf16(true, true) << list;
    QTest::newRow("UTF-16 LE list without a mark") << utf16(true, false) << list;
    QTest::newRow("UTF-16 BE list with its mark") << utf16(false, true) << list;
    QTest::newRow("UTF-16 BE list without a mark") << utf16(false, false) << list;
    QTest::newRow("UTF-8 list with its mark") << QByteArray("\xEF\xBB\xBF") + list.toUtf8() << list;
    QTest::newRow("UTF-8 list without a mark") << list.toUtf8() << list;
    // Cut at the first space, right after Café, because the characters that follow do not exist in
    // Latin-1.
    QTest::newRow("Latin-1 list") << list.first(list.indexOf(u' ')).toLatin1()
                                  << list.first(list.indexOf(u' '));
    QTest::newRow("unmarked UTF-16 LE, odd last byte") << QByteArray("#\0E\0X\0T\0x", 9) << u"#EXT\uFFFD"_s;
    // A single pair of bytes is too little evidence, so the NUL stays in the text as a character.
    QTest::newRow("shorter than two characters is not UTF-16") << QByteArray("A\0", 2) << u"A\0"_s;
    // The second pair is NUL on both sides, which fits neither byte order for ordinary text.
    QTest::newRow("NULs on both sides are not UTF-16")
        << QByteArray("#\0\0\0E\0X\0", 8) << QString::fromLatin1("#\0\0\0E\0X\0", 8);
    // The first characters have no NULs between them, so the two at the end change nothing.
    QTest::newRow("a NUL further on is not UTF-16")
        << QByteArray("#EXTM3U\n\0\0", 10) << QString::fromLatin1("#EXTM3U\n\0\0", 10);
}

void TestPlaylistParser::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const std::optional<QByteArray> decoded = decodedPlaylistText(bytes);
    // Stops the test before the dereference below if the bytes could not be decoded.
    QVERIFY(decoded);
    QCOMPARE(QString::fromUtf8(*decoded), text);
}

void TestPlaylistParser::loadErrors()
{
    QCOMPARE(description(PlaylistError::invalidEncoding), u"The playlist text could not be read."_s);
    QCOMPARE(description(PlaylistError::empty), u"No playable address was found in the playlist."_s);

    // A title without an address after it is no entry, so this text counts as empty although it
    // has a header.
    const auto onlyComments = PlaylistParser::parseData("#EXTM3U\r\n#EXTINF:-1,Orphan\r\n", webPlaylist);
    QCOMPARE(std::get<PlaylistError>(onlyComments), PlaylistError::empty);

    // Takes the Latin-1 rule through the whole path, from bytes to the name of an entry.
    const auto latin1 = PlaylistParser::parseData("#EXTINF:-1,Caf\xE9\nhttp://a.example/c.ts", webPlaylist);
    QCOMPARE(describe(std::get<ParsedPlaylist>(latin1).entries.toList()),
             QStringList{u"Café|http://a.example/c.ts|-|-|-"_s});
}

// Text no real list holds is bounded: lines past the longest address are no addresses, and one text
// gives at most maximumEntries entries.
void TestPlaylistParser::limits()
{
    // The part before the x characters is 17 long, so this address has exactly the maximum length
    // and the next one is a single character over it.
    const QString longest = u"http://a.example/"_s + QString(maximumAddressLength - 17, u'x');
    const QString tooLong = longest + u'x';
    const QString logo = u"#EXTINF:-1 tvg-logo=\"%1\",L\n"_s;
    // Both sides of the limit are tried for a logo and for an address. The first entry loses its
    // oversized logo but stays, the oversized address line is skipped, and the last entry keeps a
    // logo of exactly the maximum.
    const auto parsed = PlaylistParser::parse(logo.arg(tooLong) + longest + u'\n' + tooLong +
                                                  u"\nhttp://a.example/next.ts\n"_s + logo.arg(longest) +
                                                  u"http://a.example/last.ts"_s,
                                              webPlaylist);
    QCOMPARE(parsed.size(), 3);
    QCOMPARE(parsed[0].url, longest);
    QVERIFY(!parsed[0].logoURL);
    QCOMPARE(parsed[1].url, u"http://a.example/next.ts"_s);
    QCOMPARE(parsed[2].logoURL, longest);

    QByteArray lines;
    // The loop runs up to and including the maximum, so there is one line too many. The surplus is
    // left out without an error.
    for (qsizetype i = 0; i <= PlaylistParser::maximumEntries; ++i)
        lines.append("a\n");
    const auto many = PlaylistParser::parseData(lines, webPlaylist);
    QCOMPARE(std::get<ParsedPlaylist>(many).entries.size(), PlaylistParser::maximumEntries);
}

void TestPlaylistParser::realPlaylists_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("entries");
    QTest::newRow("es_rakuten (CRLF, tvg-id only)") << u"es_rakuten__2025-05-11__aae1965.m3u"_s << 43;
    QTest::newRow("us_pbs (2021 attributes)") << u"us_pbs__2021-12-25__5ad8559.m3u"_s << 132;
    QTest::newRow("id_denstv (CRLF, #EXTVLCOPT)") << u"id_denstv__2026-02-27__d032015.m3u"_s << 53;
    QTest::newRow("us_moveonjoy (LF)") << u"us_moveonjoy__2024-08-17__5d13a78.m3u"_s << 51;
}

// Every #EXTINF of these lists describes exactly the address after it, so each entry has a title
// and an absolute web address.
void TestPlaylistParser::realPlaylists()
{
    QFETCH(QString, file);
    QFETCH(int, entries);
    // The variant must hold a playlist here, as std::get throws if it holds an error.
    const auto result = PlaylistParser::parseData(readData(file), QUrl(u"https://lists.example/"_s + file));
    const auto &parsed = std::get<ParsedPlaylist>(result).entries;
    QCOMPARE(parsed.size(), entries);
    for (const PlaylistEntry &entry : parsed) {
        QVERIFY2(entry.url.startsWith(u"http"_s), qPrintable(entry.url));
        QVERIFY(!entry.name.isEmpty());
        // Strict mode does not repair anything, so a stray space or broken escape that the parser
        // let through would fail here.
        QVERIFY(QUrl(entry.url, QUrl::StrictMode).isValid());
    }
}

void TestPlaylistParser::realPlaylistDetails()
{
    // Parses the whole file on each call and flattens the entry at a zero-based index, so an index
    // of 30 is the 31st entry.
    const auto pick = [](const QString &file, int index) {
        const auto result = PlaylistParser::parseData(readData(file), QUrl(u"https://lists.example/x.m3u"_s));
        return describe(std::get<ParsedPlaylist>(result).entries.at(index));
    };
    QCOMPARE(
        pick(u"es_rakuten__2025-05-11__aae1965.m3u"_s, 0),
        u"¡HOLA! Play (1080p)|https://hola-play-2108fd06-86d4-44e8-9867-c35b4895a1c1-es.fast.rakuten.tv/v1/"
        "master/0547f18649bd788bec7b67b746e47670f558b6b2/production-LiveChannel-6433/master.m3u8|-|-|-"_s);
    // Takes only the part before the first bar, the name, so the address of this entry is not
    // checked.
    QCOMPARE(pick(u"es_rakuten__2025-05-11__aae1965.m3u"_s, 30).section(u'|', 0, 0),
             u"el ninja boy (1080p)"_s);
    // The group "Education;Local" stays in one piece, although a semicolon separates the values of
    // a country attribute.
    QCOMPARE(
        pick(u"us_pbs__2021-12-25__5ad8559.m3u"_s, 0),
        u"PBS Albany NY (WMHT) (1080p) [Geo-blocked]|https://wmhtdt.lls.pbs.org/out/v1/"
        "5c496bd4d16348f0bca933eca69bdd1e/index.m3u8|https://d1qbemlbhjecig.cloudfront.net/prod/filer_public/"
        "pbs-digital-studios-bento-live-pbs/icons/1fcc0dd46e_PBS_favicon.png|Education;Local|US"_s);
    QCOMPARE(pick(u"id_denstv__2026-02-27__d032015.m3u"_s, 0),
             u"BTV [Geo-blocked]|https://op-group1-swiftservehd-1.dens.tv/h/h210/index.m3u8|-|-|ID"_s);
    QCOMPARE(pick(u"us_moveonjoy__2024-08-17__5d13a78.m3u"_s, 37),
             u"SC|http://fl1.moveonjoy.com/ABC_EAST/index.m3u8|-|-|US"_s);
}

QTEST_GUILESS_MAIN(TestPlaylistParser)
#include "tst_playlistparser.moc"
