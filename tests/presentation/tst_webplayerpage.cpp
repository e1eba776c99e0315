/*
 * Checks the strings that javascriptString, youtubePlayerPage and webPlayerChromiumFlags return,
 * without a browser or a network. Each test takes its rows from the _data method of the same name.
 * The literals are first compared on their own; the page test then puts identifiers through the
 * whole page, checks the markup as text, cuts the inline script out and runs it in a QJSEngine.
 * What the script hands to the player is read back from there, so escaping is judged by its effect
 * as well as its spelling.
 */
#include "webplayerenvironment.h"
#include "youtubeplayerpage.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets a data column hold an identifier that may be absent, which is kept distinct from an empty
// one: the first gives null, the second "".
Q_DECLARE_METATYPE(std::optional<QString>)

// The web player's page as text, and its inline script run against a stand-in player in a script
// engine; the Chromium switches of the web player.
class TestWebPlayerPage : public QObject {
    Q_OBJECT

private slots:
    void identifierLiterals_data();
    void identifierLiterals();
    void pageCreatesThePlayer_data();
    void pageCreatesThePlayer();
    void chromiumFlags_data();
    void chromiumFlags();
};

namespace {

// The first value must come back as the player's origin, the second as the src of the API script
// element. Neither address is contacted.
const PlayerPageSettings settings{u"https://player.example.org"_s, u"https://api.example.org/iframe_api"_s};

// The page's own script: the text of its last script element.
QString inlineScript(const QString &page)
{
    // Matches only a script tag without attributes, so the element with a src is passed over. The
    // 8 is the length of "<script>".
    const qsizetype start = page.lastIndexOf(u"<script>"_s) + 8;
    return page.mid(start, page.indexOf(u"</script>"_s, start) - start);
}

} // namespace

void TestWebPlayerPage::identifierLiterals_data()
{
    QTest::addColumn<std::optional<QString>>("value");
    QTest::addColumn<QString>("literal");

    QTest::newRow("none") << std::optional<QString>() << u"null"_s;
    QTest::newRow("plain") << std::optional(u"abc123"_s) << u"\"abc123\""_s;
    QTest::newRow("empty") << std::optional(u""_s) << u"\"\""_s;
    QTest::newRow("quote, backslash, slash") << std::optional(u"a\"b\\c/d"_s) << u"\"a\\\"b\\\\c\\/d\""_s;
    QTest::newRow("end of script") << std::optional(u"</script><b>"_s)
                                   << u"\"\\u003c\\/script\\u003e\\u003cb\\u003e\""_s;
    QTest::newRow("comment opener, ampersand") << std::optional(u"<!--&"_s) << u"\"\\u003c!--\\u0026\""_s;
    QTest::newRow("line and paragraph separators")
        << std::optional(u"a\u2028b\u2029"_s) << u"\"a\\u2028b\\u2029\""_s;
    QTest::newRow("controls") << std::optional(u"\n\t\u0001\u001f"_s) << u"\"\\n\\t\\u0001\\u001f\""_s;
    QTest::newRow("outside the basic plane") << std::optional(u"x\U0001F600"_s) << u"\"x\U0001F600\""_s;
    // Half a surrogate pair is not valid text, so the whole identifier becomes null instead of
    // losing one character.
    QTest::newRow("lone high surrogate") << std::optional(u"a"_s + QChar(0xd800)) << u"null"_s;
    QTest::newRow("lone low surrogate") << std::optional(QString(QChar(0xdc00)) + u"a"_s) << u"null"_s;
}

void TestWebPlayerPage::identifierLiterals()
{
    QFETCH(std::optional<QString>, value);
    QFETCH(QString, literal);

    const QString text = javascriptString(value);
    // Wrapped in an array because a JSON document is read here from an array or object, not from a
    // bare string. Rows whose value turns into null have nothing to read back and skip the last
    // comparison.
    QCOMPARE(text, literal);
    // Still JSON, and it reads back as the identifier.
    const QJsonDocument document = QJsonDocument::fromJson(u"[%1]"_s.arg(text).toUtf8());
    QVERIFY(document.isArray());
    if (value && text != u"null"_s)
        QCOMPARE(document.array().first().toString(), *value);
}

void TestWebPlayerPage::pageCreatesThePlayer_data()
{
    QTest::addColumn<std::optional<QString>>("videoID");
    QTest::addColumn<std::optional<QString>>("playlistID");

    QTest::newRow("video") << std::optional(u"abc123"_s) << std::optional<QString>();
    QTest::newRow("playlist") << std::optional<QString>() << std::optional(u"PL42"_s);
    QTest::newRow("both") << std::optional(u"abc123"_s) << std::optional(u"PL42"_s);
    // Holds characters that could end the string, the script element or the line, so one missed
    // escape changes the tag count or the value read back.
    QTest::newRow("hostile video") << std::optional(u"a\"b\\c/</script><!--\u2028'&>"_s)
                                   << std::optional<QString>();
    QTest::newRow("hostile playlist") << std::optional(u"v"_s) << std::optional(u"');alert(1);//</SCRIPT>"_s);
}

void TestWebPlayerPage::pageCreatesThePlayer()
{
    QFETCH(std::optional<QString>, videoID);
    QFETCH(std::optional<QString>, playlistID);

    const QString page = youtubePlayerPage({videoID, playlistID}, settings);

    // The document around the script: exactly the two script elements, whatever the identifiers hold.
    QVERIFY(page.startsWith(u"<!DOCTYPE html>"_s));
    // HTML tag names ignore case, so the count does too; otherwise the "</SCRIPT>" in the last row
    // could slip through.
    QCOMPARE(page.count(QRegularExpression(u"</script"_s, QRegularExpression::CaseInsensitiveOption)), 2);
    QVERIFY(page.contains(u"<meta name=\"referrer\" content=\"strict-origin-when-cross-origin\">"_s));
    QVERIFY(page.contains(u"<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"_s));
    QVERIFY(page.contains(
        u"html,body,#player{margin:0;width:100%;height:100%;overflow:hidden;background:#000}"_s));
    QVERIFY(page.contains(u"iframe{width:100%;height:100%;border:0}"_s));
    QVERIFY(page.contains(
        u"<div id=\"player\"></div>\n<script src=\"https://api.example.org/iframe_api\"></script>"_s));

    // The script, run against a player that only keeps what it was given.
    QJSEngine engine;
    engine.installExtensions(QJSEngine::ConsoleExtension);
    // The globals stay in the engine between evaluate calls, so later lines can inspect `created`.
    const QJSValue setUp =
        engine.evaluate(u"var created = []; var YT = {PlayerState: {PLAYING: 1},"
                        " Player: function (id, options) { created.push([id, options]); }};"_s);
    QVERIFY(!setUp.isError());
    // Nothing loads the API script here, so its ready callback is called by hand.
    const QJSValue run = engine.evaluate(inlineScript(page) + u"\nonYouTubeIframeAPIReady();"_s);
    QVERIFY2(!run.isError(), qPrintable(run.toString()));
    QCOMPARE(engine.evaluate(u"created.length"_s).toInt(), 1);
    QCOMPARE(engine.evaluate(u"created[0][0]"_s).toString(), u"player"_s);

    const QJSValue options = engine.evaluate(u"created[0][1]"_s);
    QCOMPARE(options.property(u"width"_s).toString(), u"100%"_s);
    QCOMPARE(options.property(u"height"_s).toString(), u"100%"_s);
    QVERIFY(options.property(u"events"_s).property(u"onReady"_s).isCallable());
    // Without a video the key must be missing altogether, not present with a null value.
    QCOMPARE(options.hasOwnProperty(u"videoId"_s), videoID.has_value());
    if (videoID)
        QCOMPARE(options.property(u"videoId"_s).toString(), *videoID);

    // JSON.stringify keeps insertion order, so this comparison fixes the order and number types of
    // the variables as well as their values.
    const QString vars = engine.evaluate(u"JSON.stringify(created[0][1].playerVars)"_s).toString();
    QString expected = u"{\"autoplay\":1,\"controls\":1,\"playsinline\":1,\"rel\":0,\"enablejsapi\":1,"
                       "\"origin\":\"https://player.example.org\""_s;
    if (playlistID) {
        // Qt quotes the playlist as a one-element array and the brackets are cut off: ["PL42"]
        // becomes "PL42".
        expected += u",\"listType\":\"playlist\",\"list\":"_s +
                    QString::fromUtf8(QJsonDocument(QJsonArray{*playlistID}).toJson(QJsonDocument::Compact))
                        .mid(1)
                        .chopped(1);
    }
    QCOMPARE(vars, expected + u'}');
}

void TestWebPlayerPage::chromiumFlags_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<bool>("root");
    QTest::addColumn<bool>("sandboxOff");

    QTest::newRow("user") << QByteArray() << false << false;
    QTest::newRow("root") << QByteArray() << true << true;
    // The outer blanks may go, but the blanks and quotes inside the switch must survive.
    QTest::newRow("user's own switches")
        << QByteArray(" --host-resolver-rules=\"MAP a b\" ") << false << false;
}

void TestWebPlayerPage::chromiumFlags()
{
    QFETCH(QByteArray, existing);
    QFETCH(bool, root);
    QFETCH(bool, sandboxOff);

    const QByteArray flags = webPlayerChromiumFlags(existing, root);
    QCOMPARE(flags.contains("--no-sandbox"), sandboxOff);
    // The last entry has no dashes because it is looked for as a substring, wherever it stands in
    // the switches. A failure names the missing entry.
    for (const char *quiet : {"--disable-background-networking", "--disable-component-update",
                              "--disable-sync", "--disable-breakpad", "SafeBrowsing"})
        QVERIFY2(flags.contains(quiet), quiet);
    // The user's switches come last, unchanged.
    QVERIFY(flags.endsWith(existing.trimmed()));
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestWebPlayerPage)
#include "tst_webplayerpage.moc"
