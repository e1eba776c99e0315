#include "textblock.h"

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Texts written into shared blocks behave as QStrings of their own: right content, a NUL after
// it, alive after the writer, and each change to one leaves the others as they were.
class TestTextBlock : public QObject {
    Q_OBJECT

private slots:
    void textsOutliveTheWriter();
    void changingOneLeavesTheOthers();
};

void TestTextBlock::textsOutliveTheWriter()
{
    QList<QString> texts;
    QStringList expected;
    {
        TextBlockWriter writer;
        const QString longText(TextBlockWriter::longestSharedText + 1, u'L');
        // Enough to fill several blocks.
        for (int i = 0; i < 4000; ++i) {
            const QByteArray number = QByteArray::number(i);
            texts << writer.fromUtf8("Caf\xC3\xA9 " + number) << writer.fromUtf8("name " + number)
                  << writer.fromLatin1("http://a.example/" + number)
                  << writer.fromLatin1("http://a.example/dir/", number + ".ts")
                  << writer.copy(u"\U0001F4FA"_s);
            expected << u"Café "_s + QString::number(i) << u"name "_s + QString::number(i)
                     << u"http://a.example/"_s + QString::number(i)
                     << u"http://a.example/dir/"_s + QString::number(i) + u".ts"_s << u"\U0001F4FA"_s;
        }
        texts << writer.fromUtf8("\xEF\xBB\xBFkept") << writer.fromLatin1(longText.toLatin1())
              << writer.fromUtf8(longText.toUtf8());
        expected << u"\uFEFFkept"_s << longText << longText;
    }
    QCOMPARE(texts, expected);
    for (const QString &text : texts)
        QCOMPARE(text.utf16()[text.size()], u'\0');
}

void TestTextBlock::changingOneLeavesTheOthers()
{
    auto writer = std::make_unique<TextBlockWriter>();
    QString first = writer->fromLatin1("first");
    QString second = writer->fromLatin1("second");
    QString third = writer->fromUtf8("third");
    writer.reset();

    first.append(u" grown"_s.repeated(50));
    QCOMPARE(second, u"second"_s);
    QCOMPARE(third, u"third"_s);
    third[0] = u'T';
    QCOMPARE(second, u"second"_s);
    QCOMPARE(third, u"Third"_s);

    // The last text of a block may grow over the space of those gone.
    QString last = second;
    second.clear();
    third.clear();
    last.prepend(u"<"_s).append(u"> and more"_s.repeated(100));
    QCOMPARE(last, u"<second"_s + u"> and more"_s.repeated(100));
    QCOMPARE(first.left(5), u"first"_s);
}

QTEST_GUILESS_MAIN(TestTextBlock)
#include "tst_textblock.moc"
