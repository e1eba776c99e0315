// The desktop's recently-used list (recently-used.xbel) under a private XDG_DATA_HOME: files are
// added as bookmarks of this program, other programs' bookmarks and fields stay as they were, and a
// list that is not well-formed is never replaced.

#include "recentlyusedfiles.h"

#include <QDomDocument>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Tests the list both as a document in memory and as a file on disk. withFile() takes the current
// bytes and returns the updated ones, or nothing and an error text, which lets one test chain
// several updates without touching the disk. addFile() works on the real file in the background,
// so tests wait for its writes or for the failed signal before they look. bookmarksOf() reads
// results back with its own small parser, so the checks do not depend on the code under test.
const QByteArray otherProgramsList = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/u/letter.odt" added="2026-01-02T10:00:00.000000Z" modified="2026-01-02T10:00:00.000000Z" visited="2026-01-02T10:00:00.000000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="application/vnd.oasis.opendocument.text"/>
        <bookmark:groups><bookmark:group>Office</bookmark:group></bookmark:groups>
        <bookmark:applications>
          <bookmark:application name="Writer" exec="&apos;writer %u&apos;" modified="2026-01-02T10:00:00Z" count="3"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
  <bookmark href="file:///srv/clip.mp4" added="2026-01-01T09:00:00Z" modified="2026-01-01T09:00:00Z" visited="2026-01-01T09:00:00Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="video/mp4"/>
        <bookmark:applications>
          <bookmark:application name="Other Player" exec="&apos;other %u&apos;" modified="2026-01-01T09:00:00Z" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

// The parts of a bookmark that the tests compare. Times stay as text, so a change in how they are
// written shows up as well as a change in their value.
struct Bookmark {
    QString href;
    QString added;
    QString modified;
    QMap<QString, int> applicationCounts;
    QStringList groups;
};

QList<Bookmark> bookmarksOf(const QByteArray &document)
{
    QDomDocument dom;
    // The true turns on namespace processing, which the elementsByTagNameNS lookups below need. A
    // document that cannot be parsed gives an empty list, so the size checks in the tests fail.
    if (!dom.setContent(document, true))
        return {};
    QList<Bookmark> bookmarks;
    const QDomNodeList nodes = dom.documentElement().elementsByTagName(u"bookmark"_s);
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement element = nodes.at(i).toElement();
        Bookmark bookmark{element.attribute(u"href"_s),
                          element.attribute(u"added"_s),
                          element.attribute(u"modified"_s),
                          {},
                          {}};
        // Matching by namespace address and local name works whatever prefix the document uses for
        // it.
        const QDomNodeList applications = element.elementsByTagNameNS(
            u"http://www.freedesktop.org/standards/desktop-bookmarks"_s, u"application"_s);
        for (int j = 0; j < applications.size(); ++j) {
            const QDomElement application = applications.at(j).toElement();
            // The map is keyed by name, so a program listed twice would show only its last count,
            // and a missing or unreadable count becomes 0.
            bookmark.applicationCounts.insert(application.attribute(u"name"_s),
                                              application.attribute(u"count"_s).toInt());
        }
        const QDomNodeList groups = element.elementsByTagNameNS(
            u"http://www.freedesktop.org/standards/desktop-bookmarks"_s, u"group"_s);
        for (int j = 0; j < groups.size(); ++j)
            bookmark.groups << groups.at(j).toElement().text();
        bookmarks.append(bookmark);
    }
    return bookmarks;
}

} // namespace

class RecentlyUsedFilesTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        home_.emplace();
        // The data folder itself is not created here, so in the first test addFile() has to manage
        // without it.
        qputenv("XDG_DATA_HOME", home_->filePath(u"data"_s).toUtf8());
    }

    void aFirstFileStartsTheList()
    {
        RecentlyUsedFiles files;
        QSignalSpy failed(&files, &RecentlyUsedFiles::failed);
        files.addFile(u"/srv/my movie.mkv"_s);
        // addFile() does not write before it returns; reading the file without this wait could
        // find nothing.
        files.waitForWrites();
        QCOMPARE(RecentlyUsedFiles::path(), home_->filePath(u"data/recently-used.xbel"_s));
        QFile file(RecentlyUsedFiles::path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<Bookmark> bookmarks = bookmarksOf(file.readAll());
        QCOMPARE(bookmarks.size(), 1);
        // The path becomes a file URL with the space encoded as %20. Comparing addresses as plain
        // text depends on that form staying the same.
        QCOMPARE(bookmarks.at(0).href, u"file:///srv/my%20movie.mkv"_s);
        QCOMPARE(bookmarks.at(0).applicationCounts.value(u"TavrinMediaPlayer"_s), 1);
        QCOMPARE(failed.count(), 0);
    }

    void otherProgramsBookmarksStay()
    {
        // A fixed time makes the written timestamps predictable.
        const QDateTime now = QDateTime::fromString(u"2026-12-31T02:00:00Z"_s, Qt::ISODate);
        QString error;
        // A file of another program's, then one new to the list, then the first again.
        std::optional<QByteArray> updated = RecentlyUsedFiles::withFile(
            otherProgramsList, u"file:///srv/clip.mp4"_s, u"video/mp4"_s, now, &error);
        QVERIFY2(updated, qPrintable(error));
        // Each update starts from the bytes the last one returned, as it would with a file
        // rewritten in between.
        updated = RecentlyUsedFiles::withFile(*updated, u"file:///srv/new.mkv"_s, u"video/x-matroska"_s, now,
                                              &error);
        QVERIFY2(updated, qPrintable(error));
        updated =
            RecentlyUsedFiles::withFile(*updated, u"file:///srv/clip.mp4"_s, u"video/mp4"_s, now, &error);
        QVERIFY2(updated, qPrintable(error));

        const QList<Bookmark> bookmarks = bookmarksOf(*updated);
        QCOMPARE(bookmarks.size(), 3);
        // Bookmarks keep their order: the two that were there stay first and second, and the new
        // file goes to the end.
        QCOMPARE(bookmarks.at(0).href, u"file:///home/u/letter.odt"_s);
        // This bookmark was never updated, so even its six decimal places must come back
        // unchanged.
        QCOMPARE(bookmarks.at(0).modified, u"2026-01-02T10:00:00.000000Z"_s);
        QCOMPARE(bookmarks.at(0).groups, QStringList{u"Office"_s});
        QCOMPARE(bookmarks.at(0).applicationCounts, (QMap<QString, int>{{u"Writer"_s, 3}}));
        QCOMPARE(bookmarks.at(1).href, u"file:///srv/clip.mp4"_s);
        // The entry already existed, so the time it was added stays while the modified time moves
        // to now, written with milliseconds.
        QCOMPARE(bookmarks.at(1).added, u"2026-01-01T09:00:00Z"_s);
        QCOMPARE(bookmarks.at(1).modified, u"2026-12-31T02:00:00.000Z"_s);
        // The file was added twice, so this program's count goes from nothing to 1 and then 2,
        // while the other player's entry keeps its 1.
        QCOMPARE(bookmarks.at(1).applicationCounts,
                 (QMap<QString, int>{{u"Other Player"_s, 1}, {u"TavrinMediaPlayer"_s, 2}}));
        QCOMPARE(bookmarks.at(2).href, u"file:///srv/new.mkv"_s);
        QCOMPARE(bookmarks.at(2).applicationCounts, (QMap<QString, int>{{u"TavrinMediaPlayer"_s, 1}}));
    }

    void aBrokenListIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("document");
        // Half of the sample ends with elements still open, as a write that was interrupted would
        // leave it.
        QTest::newRow("cut short") << otherProgramsList.first(otherProgramsList.size() / 2);
        // This one is well-formed XML, so it has to be refused for its root element and not by the
        // XML parser.
        QTest::newRow("another format") << QByteArray("<?xml version=\"1.0\"?><html><body/></html>");
        QTest::newRow("not XML") << QByteArray("recent: [a, b]");
    }

    void aBrokenListIsLeftAlone()
    {
        QFETCH(QByteArray, document);
        QString error;
        QVERIFY(!RecentlyUsedFiles::withFile(document, u"file:///a.mp4"_s, u"video/mp4"_s,
                                             QDateTime::currentDateTimeUtc(), &error));
        // The caller has only this text to explain the refusal, so an empty result without it is
        // not enough.
        QVERIFY(!error.isEmpty());

        // QFile does not create missing folders, and this test writes the list itself before
        // addFile() runs.
        QVERIFY(QDir().mkpath(home_->filePath(u"data"_s)));
        QFile file(RecentlyUsedFiles::path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(document);
        file.close();
        RecentlyUsedFiles files;
        QSignalSpy failed(&files, &RecentlyUsedFiles::failed);
        files.addFile(u"/a.mp4"_s);
        // wait() runs the event loop until the signal arrives and returns false if it has not come
        // within five seconds.
        QVERIFY(failed.wait());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte, so even rewriting the same content in another layout would fail.
        QCOMPARE(file.readAll(), document);
    }

private:
    std::optional<QTemporaryDir> home_;
};

// Starts the tests with a QCoreApplication, which is enough for the event loop that the signal spy
// needs and calls for no display.
QTEST_GUILESS_MAIN(RecentlyUsedFilesTest)
#include "tst_recentlyusedfiles.moc"
