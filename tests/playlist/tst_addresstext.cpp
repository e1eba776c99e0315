/*
 * Compares the fast address helpers with Qt's own string and URL classes, which serve as the
 * reference. The white-space test walks through code points and checks trimming and line-break
 * search against QString and a written-out list. The two table tests fix which addresses the
 * shortcuts accept, then confirm that an accepted text gives the same outcome through QUrl. A
 * refusal is not compared with QUrl, as it only means that the slow way must decide.
 */
#include "addresstext.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The parser's byte-level shortcuts must decide exactly as the slow, general code would.
class TestAddressText : public QObject {
    Q_OBJECT

private slots:
    void whiteSpaceMatchesQChar();
    void plainAbsoluteAddresses_data();
    void plainAbsoluteAddresses();
    void plainRelativePaths_data();
    void plainRelativePaths();
};

// Every character of the Basic Multilingual Plane and a few beyond: trimmedText() removes exactly
// what QString::trimmed() removes, and findLineBreak() finds exactly the line-break characters.
void TestAddressText::whiteSpaceMatchesQChar()
{
    const auto isLineBreak = [](char32_t c) {
        return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
    };
    // The upper bound adds sixteen code points past the Basic Multilingual Plane, which brings in
    // four-byte UTF-8.
    for (char32_t c = 1; c < 0x10000 + 16; ++c) {
        // Surrogates are no characters on their own and have no UTF-8 form, so the round trip
        // could not hold.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString character = QString::fromUcs4(&c, 1);
        // The character stands on both sides of the letter, so one comparison covers trimming at
        // the start and at the end.
        const QString text = character + u"a"_s + character;
        const QByteArray utf8 = text.toUtf8();
        QCOMPARE(QString::fromUtf8(trimmedText(utf8).toByteArray()), text.trimmed());

        // At every offset of a 16-byte block and past it.
        for (const qsizetype offset : {0, 1, 15, 16, 17, 33}) {
            // With offset 15 a multi-byte character begins on the last byte of the first block and
            // ends in the next, while 33 puts it past two whole blocks.
            const QByteArray line = QByteArray(offset, 'a') + character.toUtf8() + "bc";
            const LineBreak found = findLineBreak(line.data(), line.data() + line.size());
            if (isLineBreak(c)) {
                QCOMPARE(found.at - line.data(), offset);
                // Taking away the padding and the two bytes of "bc" leaves the UTF-8 size of the
                // break: 1 for LF, 2 for U+0085, 3 for U+2028.
                QCOMPARE(found.length, line.size() - offset - 2);
            } else {
                // A line without a break reports its end and a length of 0, not a null pointer.
                QCOMPARE(found.at, line.data() + line.size());
                QCOMPARE(found.length, 0);
            }
        }
    }
}

// False stands for "not decided here", not for "invalid": the IPv6 host is a proper address, but
// it is left to QUrl.
void TestAddressText::plainAbsoluteAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plain");
    QTest::newRow("https") << u"https://cdn.example.com:8443/live/index.m3u8?token=a%2Fb&x=1#t"_s << true;
    QTest::newRow("user info") << u"rtsp://user:pw@10.0.0.2:554/stream"_s << true;
    QTest::newRow("second at-sign") << u"http://user@host@example.com/x"_s << false;
    QTest::newRow("udp multicast") << u"udp://@239.0.0.1:1234"_s << true;
    QTest::newRow("no authority") << u"rtmp:live/x"_s << true;
    QTest::newRow("scheme only") << u"stream:"_s << true;
    QTest::newRow("underscore host") << u"http://my_host.example/x"_s << true;
    QTest::newRow("sub-delims in path") << u"http://h.example/a(b)!$'*+,;=~"_s << true;
    QTest::newRow("space") << u"http://h.example/a b"_s << false;
    QTest::newRow("non-ASCII path") << u"http://h.example/é"_s << false;
    QTest::newRow("IPv6 host") << u"http://[::1]/x"_s << false;
    // Ports end at 65535, so 70000 is refused although it consists of digits only.
    QTest::newRow("port too large") << u"http://h.example:70000/x"_s << false;
    QTest::newRow("port not a number") << u"http://h.example:8a/x"_s << false;
    QTest::newRow("double dot host") << u"http://a..b/x"_s << false;
    QTest::newRow("leading dot host") << u"http://.a/x"_s << false;
    // One dot may close the host name, whereas a leading or doubled dot would make an empty label.
    QTest::newRow("trailing dot host") << u"http://a.example./x"_s << true;
    QTest::newRow("hyphens inside labels") << u"http://a-b--c.example/x"_s << true;
    QTest::newRow("label starting with a hyphen") << u"http://fl5.-oveonjoy.com/x"_s << false;
    QTest::newRow("label ending with a hyphen") << u"http://a-.example/x"_s << false;
    QTest::newRow("host ending with a hyphen") << u"http://a.example-/x"_s << false;
    QTest::newRow("hyphen across a block edge") << u"http://abcdefghijklmn-.example/x"_s << false;
    // DNS allows at most 63 bytes in a label, so this row and the next sit on either side of the
    // limit.
    QTest::newRow("label of 63") << u"http://"_s + QString(63, u'a') + u".example/x"_s << true;
    QTest::newRow("label of 64") << u"http://"_s + QString(64, u'a') + u".example/x"_s << false;
    QTest::newRow("bad escape") << u"http://h.example/%zz"_s << false;
    QTest::newRow("truncated escape") << u"http://h.example/%2"_s << false;
    QTest::newRow("scheme starting with a digit") << u"1http://x"_s << false;
    QTest::newRow("relative") << u"index.m3u8"_s << false;
    QTest::newRow("quote") << u"http://h.example/\"x"_s << false;
    QTest::newRow("second hash") << u"http://h.example/x##"_s << false;
}

void TestAddressText::plainAbsoluteAddresses()
{
    QFETCH(QString, text);
    QFETCH(bool, plain);
    const QByteArray utf8 = text.toUtf8();
    QCOMPARE(isPlainAbsoluteAddress(utf8), plain);
    // What the shortcut accepts, QUrl accepts too; the rest is left to QUrl.
    if (plain) {
        const QUrl url(text, QUrl::StrictMode);
        // An accepted text skips QUrl's verdict, so accepting one that strict parsing refuses
        // would be an error; refusing too much only costs time.
        QVERIFY2(url.isValid() && !url.isRelative(), qPrintable(url.errorString()));
    }
}

void TestAddressText::plainRelativePaths_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plain");
    QTest::newRow("file name") << u"chan.m3u8"_s << true;
    // Dot segments matter in the path alone, so "./.." behind the question mark does no harm.
    QTest::newRow("nested with query and fragment") << u"a/b/c.ts?x=1&y=./..#f"_s << true;
    QTest::newRow("dot inside names") << u"..a/b.."_s << true;
    QTest::newRow("colon after a slash") << u"a/b:c"_s << true;
    QTest::newRow("dot segment") << u"./a"_s << false;
    QTest::newRow("dot-dot segment") << u"a/../b"_s << false;
    QTest::newRow("trailing dot-dot") << u"a/.."_s << false;
    QTest::newRow("absolute path") << u"/a"_s << false;
    QTest::newRow("network path") << u"//h/a"_s << false;
    QTest::newRow("query only") << u"?x"_s << false;
    // Before the first slash a colon would make "a" a scheme, and the text would no longer be
    // relative.
    QTest::newRow("colon in first segment") << u"a:b"_s << false;
    QTest::newRow("escape") << u"a%20b"_s << false;
    QTest::newRow("space") << u"a b"_s << false;
    QTest::newRow("second hash") << u"=##"_s << false;
}

void TestAddressText::plainRelativePaths()
{
    QFETCH(QString, text);
    QFETCH(bool, plain);
    QCOMPARE(isPlainRelativePath(text.toUtf8()), plain);
    // Plain joining does not hold for these: "a/../b" has to resolve to "b" in the base directory.
    if (!plain)
        return;
    // The bases cover a query and fragment that must vanish, an address with no path at all, and a
    // local file.
    for (const QUrl &base : {QUrl(u"http://example.com/dir/list.m3u?q=1#f"_s), QUrl(u"http://example.com"_s),
                             QUrl::fromLocalFile(u"/home/u/list.m3u"_s)}) {
        const QString prefix = base.resolved(QUrl(u"x"_s)).toString(QUrl::FullyEncoded).chopped(1);
        QCOMPARE(prefix + text, base.resolved(QUrl(text)).toString(QUrl::FullyEncoded));
    }
}

QTEST_GUILESS_MAIN(TestAddressText)
#include "tst_addresstext.moc"
