/*
 * Checks how YouTubeContent::fromURL() turns an address into an optional video identifier and an
 * optional playlist identifier, and how id() and equality tell such contents apart. The first part
 * is driven by a table: recognition_data() lists addresses with the expected outcome, and
 * recognition() runs once for each row. identifier() builds its contents directly, without any
 * address.
 */
#include "youtubecontent.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestYouTubeContent : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds this slot by the _data suffix and runs it before recognition(), so the two
    // names must change together.
    void recognition_data();
    void recognition();
    void identifier();
};

void TestYouTubeContent::recognition_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("recognised");
    QTest::addColumn<QString>("videoID");    // null: absent
    QTest::addColumn<QString>("playlistID"); // null: absent

    // recognition() tells absent from present with isNull(), so a row must pass this null string,
    // not merely an empty one, where no identifier is expected.
    const QString none;
    QTest::newRow("short link") << u"https://youtu.be/dQw4w9WgXcQ"_s << true << u"dQw4w9WgXcQ"_s << none;
    QTest::newRow("short link with list")
        << u"https://youtu.be/abc?list=PL1&t=3"_s << true << u"abc"_s << u"PL1"_s;
    QTest::newRow("short link, later segments ignored")
        << u"https://youtu.be/abc/def/"_s << true << u"abc"_s << none;
    QTest::newRow("short link without path") << u"https://youtu.be/"_s << false << none << none;
    QTest::newRow("short link, list only") << u"https://youtu.be/?list=PL2"_s << true << none << u"PL2"_s;
    QTest::newRow("watch with v and list")
        << u"https://www.youtube.com/watch?v=vid&list=PL3"_s << true << u"vid"_s << u"PL3"_s;
    QTest::newRow("watch with list only")
        << u"https://youtube.com/watch?list=PL4"_s << true << none << u"PL4"_s;
    QTest::newRow("watch, first v wins")
        << u"https://youtube.com/watch?v=one&v=two"_s << true << u"one"_s << none;
    QTest::newRow("watch, name must match exactly")
        << u"https://youtube.com/watch?V=x&vv=y"_s << false << none << none;
    // An empty value counts as absent, and the list alone is then enough for the address to be
    // recognised.
    QTest::newRow("watch with empty v")
        << u"https://youtube.com/watch?v=&list=PL5"_s << true << none << u"PL5"_s;
    QTest::newRow("watch, v without value") << u"https://youtube.com/watch?v"_s << false << none << none;
    QTest::newRow("playlist page") << u"https://www.youtube.com/playlist?list=PL6"_s << true << none
                                   << u"PL6"_s;
    QTest::newRow("playlist page without list")
        << u"https://www.youtube.com/playlist"_s << false << none << none;
    QTest::newRow("embed on main host") << u"https://youtube.com/embed/e1"_s << true << u"e1"_s << none;
    QTest::newRow("shorts on subdomain")
        << u"https://m.youtube.com/shorts/s1?feature=x"_s << true << u"s1"_s << none;
    QTest::newRow("live on privacy host")
        << u"https://www.youtube-nocookie.com/live/l1"_s << true << u"l1"_s << none;
    QTest::newRow("embed on privacy host with list")
        << u"https://youtube-nocookie.com/embed/e2?list=PL7"_s << true << u"e2"_s << u"PL7"_s;
    // The keyword is looked for along the whole path, and the segment after it is the video: a,
    // embed, e3, more gives e3.
    QTest::newRow("keyword deeper in the path")
        << u"https://youtube.com/a/embed/e3/more"_s << true << u"e3"_s << none;
    // The search stops at live, so the next segment is taken as the video even though it is a
    // keyword itself.
    QTest::newRow("first keyword wins")
        << u"https://youtube.com/live/shorts/x"_s << true << u"shorts"_s << none;
    QTest::newRow("keyword last, no list") << u"https://youtube.com/embed/"_s << false << none << none;
    QTest::newRow("keyword last, with list")
        << u"https://youtube.com/embed?list=PL8"_s << true << none << u"PL8"_s;
    QTest::newRow("keyword must match exactly") << u"https://youtube.com/Embed/x"_s << false << none << none;
    QTest::newRow("channel page") << u"https://youtube.com/@someone"_s << false << none << none;
    // Case is ignored in the host only; the identifier keeps its capital letter.
    QTest::newRow("host in mixed case") << u"https://WWW.YouTube.COM/watch?v=Up"_s << true << u"Up"_s << none;
    QTest::newRow("short host in upper case") << u"HTTPS://YOUTU.BE/Up2"_s << true << u"Up2"_s << none;
    // Subdomains such as m.youtube.com are accepted, so the match must respect the dot: a bare
    // test for the ending youtube.com would let this host through.
    QTest::newRow("lookalike host") << u"https://notyoutube.com/watch?v=x"_s << false << none << none;
    QTest::newRow("lookalike privacy host")
        << u"https://fakeyoutube-nocookie.com/embed/x"_s << false << none << none;
    QTest::newRow("subdomain of short host") << u"https://www.youtu.be/x"_s << false << none << none;
    QTest::newRow("other host") << u"https://example.com/watch?v=x"_s << false << none << none;
    QTest::newRow("file address") << u"file:///home/u/watch?v=x"_s << false << none << none;
    // Without a scheme QUrl reads the whole text as a relative path, which leaves the host empty.
    QTest::newRow("no host") << u"youtube.com/watch?v=x"_s << false << none << none;
    QTest::newRow("path segment decoded") << u"https://youtu.be/a%20b"_s << true << u"a b"_s << none;
    // The path must be split before it is decoded. Decoding first would turn a%2Fb/c into three
    // segments and give the video as a.
    QTest::newRow("escaped slash stays in the segment")
        << u"https://youtu.be/a%2Fb/c"_s << true << u"a/b"_s << none;
    QTest::newRow("escaped keyword") << u"https://youtube.com/%65mbed/e4"_s << true << u"e4"_s << none;
    // %26 is an ampersand, so the query too is split before decoding, or the value would end at a.
    // The plus sign is not read as a space.
    QTest::newRow("query value decoded, plus kept")
        << u"https://youtube.com/watch?v=a%26b+c&list=%50L9"_s << true << u"a&b+c"_s << u"PL9"_s;
    QTest::newRow("query name decoded") << u"https://youtube.com/watch?%76=dec"_s << true << u"dec"_s << none;
    QTest::newRow("identifier trimmed") << u"https://youtu.be/%20%20id%0A"_s << true << u"id"_s << none;
    // Trimming comes before the test for emptiness, so an identifier of blanks is absent, here and
    // in the next two rows.
    QTest::newRow("identifier of only spaces") << u"https://youtu.be/%20%20"_s << false << none << none;
    QTest::newRow("blank video, real list")
        << u"https://youtu.be/%20?list=PL10"_s << true << none << u"PL10"_s;
    QTest::newRow("blank list") << u"https://youtube.com/watch?v=x&list=%20"_s << true << u"x"_s << none;
    QTest::newRow("any text is an identifier") << u"https://youtu.be/%E2%9C%93!"_s << true << u"✓!"_s << none;
}

void TestYouTubeContent::recognition()
{
    QFETCH(QString, address);
    QFETCH(bool, recognised);
    QFETCH(QString, videoID);
    QFETCH(QString, playlistID);

    const std::optional<YouTubeContent> content = YouTubeContent::fromURL(QUrl(address));
    QCOMPARE(content.has_value(), recognised);
    if (!content)
        return;
    // Presence is compared apart from the text because a null and an empty QString compare equal:
    // an identifier that is present but empty would pass the next line.
    QCOMPARE(content->videoID.has_value(), !videoID.isNull());
    QCOMPARE(content->videoID.value_or(QString()), videoID);
    QCOMPARE(content->playlistID.has_value(), !playlistID.isNull());
    QCOMPARE(content->playlistID.value_or(QString()), playlistID);
}

void TestYouTubeContent::identifier()
{
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE((YouTubeContent{u"v"_s, std::nullopt}.id()), u"v|"_s);
    QCOMPARE((YouTubeContent{std::nullopt, u"p"_s}.id()), u"|p"_s);
    QCOMPARE((YouTubeContent{u"v"_s, u"p"_s}.id()), u"v|p"_s);
    QCOMPARE((YouTubeContent{u"v"_s, u"p"_s}), (YouTubeContent{u"v"_s, u"p"_s}));
    QCOMPARE_NE((YouTubeContent{u"v"_s, std::nullopt}), (YouTubeContent{std::nullopt, u"v"_s}));

    // Contents that a plain "|" join would confuse all keep ids of their own.
    const QList<YouTubeContent> distinct = {
        {u"a|b"_s, std::nullopt},     {u"a"_s, u"b|"_s},      {u"a"_s, u"|b"_s},        {u"a|"_s, u"b"_s},
        {u"a%7Cb"_s, std::nullopt},   {u"%"_s, std::nullopt}, {u"%25"_s, std::nullopt}, {u""_s, std::nullopt},
        {std::nullopt, std::nullopt}, {u""_s, u""_s},
    };
    // Compares each pair once, 45 for the ten contents. A plain join would give a|b| for both the
    // first and the second. The entry with %7C guards against escaping the bar without also
    // escaping the percent sign, and the last three keep empty apart from absent.
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        for (qsizetype j = i + 1; j < distinct.size(); ++j)
            QVERIFY2(distinct[i].id() != distinct[j].id(), qPrintable(distinct[i].id()));
    }
}

// The main function made here creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestYouTubeContent)
#include "tst_youtubecontent.moc"
