/*
 * Runs the guide from end to end: a local server gives out a playlist whose header names a guide
 * address, the model opens the list, and ProgrammeGuide then loads the guide on its own while the
 * tests wait for its state to change. The tests share one server and network manager, but each
 * test or data row gets a fresh cache directory. Time is a plain variable that the guide reads
 * through its clock, so a test can move it at will.
 */
#include "guidefixtures.h"
#include "guidetime.h"
#include "localhttpserver.h"
#include "modelfixture.h"
#include "programmeguide.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <ctime>

using namespace GuideFixtures;

// Lets a whole response be a column of a test data table.
Q_DECLARE_METATYPE(LocalHttpServer::Response)

namespace {

// A time without an offset is read as UTC, which matches the zone set in initTestCase.
const qint64 noon = *parseXmltvTime("20261230120000");

// At noon News at Six is on until 12:30 and Le Journal until 12:15. After that Arte has nothing
// until the next day, which gives the tests a gap and a row for tomorrow.
QByteArray newsGuide()
{
    return document(
        channel("bbc1.uk", "BBC One") + channel("arte.fr", "Arte") +
        programme("bbc1.uk", "20261230060000", "20261230110000", "Breakfast") +
        programme("bbc1.uk", "20261230110000", "20261230123000", "News at Six", "Headlines.\nWeather.") +
        programme("bbc1.uk", "20261230123000", "20261230130000", "Weather") +
        programme("arte.fr", "20261230113000", "20261230121500", "Le Journal") +
        programme("arte.fr", "20261231090000", "20261231100000", "Demain"));
}

} // namespace

// The guide of a loaded list: downloaded from the list's header, shown per row, kept in the cache
// for the next start, and each failure in the toast.
class ProgrammeGuideTest : public QObject {
    Q_OBJECT

    LocalHttpServer server_;
    QNetworkAccessManager network_;
    std::optional<QTemporaryDir> home_;

    // The three rows cover the ways to match: row 0 by an id in another case, since its name
    // differs from the guide's, row 1 by name alone, and row 2 not at all.
    void serveList(const QString &path, const QString &guidePath)
    {
        server_.setResponse(path,
                            {200,
                             "#EXTM3U x-tvg-url=\"" + server_.url(guidePath).toEncoded() +
                                 "\"\n#EXTINF:-1 tvg-id=\"BBC1.uk\",BBC One HD\nhttp://127.0.0.1:1/one.ts\n"
                                 "#EXTINF:-1,ARTE\nhttp://127.0.0.1:1/arte.ts\n"
                                 "#EXTINF:-1,Unknown\nhttp://127.0.0.1:1/other.ts\n",
                             "audio/x-mpegurl"});
    }

    // One start of the program. The guide is built on the fixture's model, so the fixture must be
    // declared first; it is then also destroyed last.
    struct Running {
        ModelFixture fixture;
        ProgrammeGuide guide;
        qint64 now = noon;
        Running(QNetworkAccessManager &network, GuideLoaderLimits limits = {})
            : fixture(&network)
            , guide(*fixture.model, network, limits)
        {
            // Read afresh at each call, so assigning to now moves the guide's time. The lambda
            // holds this, so a Running must stay where it was built.
            guide.setClock([this] { return now; });
        }
        void open(const QUrl &list)
        {
            // Returns when the list is open. The guide may still be downloading then, so tests
            // wait for it separately.
            QCoro::waitFor(fixture.model->openRemote(list.toString(), std::nullopt));
        }
    };

private slots:
    void initTestCase()
    {
        // The panel and the tool tips show local times and day names, so their expected texts hold
        // only in a fixed zone. tzset makes the C library take up the change.
        qputenv("TZ", "UTC");
        tzset();
        QVERIFY(server_.isListening());
    }

    void init()
    {
        // Replacing the directory removes the previous one with its files, so no test finds a
        // guide that another has cached.
        home_.emplace();
        qputenv("XDG_CACHE_HOME", home_->filePath("cache").toUtf8());
    }

    void showsNowAndKeepsItForTheNextStart()
    {
        serveList("/list.m3u", "/guide.xml.gz");
        server_.setResponse("/guide.xml.gz", {200, gzip(newsGuide()), "application/octet-stream"});
        {
            Running run(network_);
            // Set up before the list is opened, or the change to loading would be missed. At least
            // two changes are expected, on and off.
            QSignalSpy loading(&run.guide, &ProgrammeGuide::isLoadingChanged);
            run.open(server_.url("/list.m3u"));
            QVERIFY(run.guide.hasGuideAddress());
            QTRY_VERIFY(run.guide.hasGuide());
            QVERIFY(!run.guide.isLoading());
            QVERIFY(run.guide.progressText().isEmpty());
            QVERIFY(loading.count() >= 2);
            QCOMPARE(run.guide.nowTitle(0), QStringLiteral("News at Six"));
            // One hour of the 90 minutes from 11:00 to 12:30 has gone by.
            QCOMPARE(run.guide.nowProgress(0), 1.0 / 1.5);
            QCOMPARE(run.guide.nowTitle(1), QStringLiteral("Le Journal")); // by its name, any case
            QCOMPARE(run.guide.nowTitle(2), QString());
            // -1 tells a row with nothing on from a programme that has just started, whose
            // progress is 0.
            QCOMPARE(run.guide.nowProgress(2), -1.0);
            QCOMPARE(run.guide.toolTip(0, "BBC One HD"),
                     QStringLiteral("BBC One HD\n11:00 \u2013 12:30  News at Six\nHeadlines.\nWeather.\n"
                                    "Next: 12:30  Weather"));
            QCOMPARE(run.guide.toolTip(2, "Unknown"), QStringLiteral("Unknown"));
            // The earliest change of the list is Le Journal's end at 12:15; the progress lines
            // move on once a minute before that.
            QCOMPARE(run.guide.nextChangeSeconds(), noon + 60);
            // 12:14:30, half a minute before Le Journal ends, so its title must still be there.
            run.now = noon + 14 * 60 + 30;
            QCOMPARE(run.guide.nowTitle(1), QStringLiteral("Le Journal"));
            QVERIFY(run.fixture.model->toastMessage().isEmpty());

            run.guide.openPanel(0);
            // The reference is used across the later openPanel calls, which fill this same panel
            // anew for another row.
            GuidePanelModel &panel = *run.guide.panel();
            QVERIFY(panel.isOpen());
            QCOMPARE(panel.channelName(), QStringLiteral("BBC One HD"));
            QCOMPARE(panel.rowCount(), 3);
            QCOMPARE(panel.currentRow(), 1);
            // Opening selects the programme that is on, so its description shows without a click.
            QCOMPARE(panel.selectedRow(), 1);
            QCOMPARE(panel.selectedDescription(), QStringLiteral("Headlines.\nWeather."));
            QCOMPARE(panel.selectedTimeText(), QStringLiteral("Today, 11:00 \u2013 12:30"));
            QCOMPARE(panel.data(panel.index(0), GuidePanelModel::TimeTextRole).toString(),
                     QStringLiteral("06:00"));
            QCOMPARE(panel.data(panel.index(1), GuidePanelModel::IsCurrentRole).toBool(), true);
            run.guide.openPanel(1);
            // Arte's second programme starts on 31 December, the day after the clock's date.
            QCOMPARE(panel.data(panel.index(1), GuidePanelModel::DayTextRole).toString(),
                     QStringLiteral("Tomorrow"));
            // A row without a channel still opens the panel, which then has a text in place of
            // rows.
            run.guide.openPanel(2);
            QCOMPARE(panel.rowCount(), 0);
            QVERIFY(!panel.emptyText().isEmpty());
        }
        QCOMPARE(server_.requestCount("/guide.xml.gz"), 1);

        // The next start reads the cache at once and asks nothing of the network.
        server_.setResponse("/guide.xml.gz", {404, "gone"});
        {
            Running run(network_);
            // 12:40, when Weather is on. The server answers 404 by now, so this title can only
            // come from the cache.
            run.now = noon + 40 * 60;
            run.open(server_.url("/list.m3u"));
            QTRY_VERIFY(run.guide.hasGuide());
            QCOMPARE(run.guide.nowTitle(0), QStringLiteral("Weather"));
            // Gives a wrongly started download time to reach the server and be counted.
            QTest::qWait(50);
            QCOMPARE(server_.requestCount("/guide.xml.gz"), 1);
        }
        // Past 12 hours it is read again, and a failure then keeps the cached guide.
        {
            Running run(network_);
            // The cached guide was read at noon, so at 01:00 the next day it is 13 hours old.
            run.now = noon + 13 * 3600;
            run.open(server_.url("/list.m3u"));
            // The count shows that the request was made; the toast on the next line shows that its
            // failure has been dealt with. Only then does hasGuide prove that the old guide was
            // kept.
            QTRY_COMPARE(server_.requestCount("/guide.xml.gz"), 2);
            QTRY_VERIFY(run.fixture.model->toastMessage().contains("HTTP status 404"));
            QVERIFY(run.guide.hasGuide());
        }
    }

    void nowMovesOnAtTheNextChange()
    {
        serveList("/moving.m3u", "/moving.xml");
        server_.setResponse("/moving.xml", {200, newsGuide()});
        Running run(network_);
        // A second before Le Journal ends, the earliest change of the list.
        run.now = noon + 15 * 60 - 1;
        run.open(server_.url("/moving.m3u"));
        QTRY_VERIFY(run.guide.hasGuide());
        // At 12:14:59 the next progress step would be due at 12:15:59, so the end of Le Journal
        // comes first.
        QCOMPARE(run.guide.nextChangeSeconds(), noon + 15 * 60);
        run.guide.openPanel(1);
        QCOMPARE(run.guide.panel()->currentRow(), 0);
        QSignalSpy moved(&run.guide, &ProgrammeGuide::nowChanged);
        // Assigning the time tells the guide nothing. Its own timer, about one real second away,
        // has to fire and find the new time, hence the timeout of 3 seconds.
        run.now = noon + 15 * 60;
        QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 1, 3000);
        QCOMPARE(run.guide.nowTitle(1), QString());
        // Le Journal is over and Demain is a day away, so no row of the open panel is current.
        QCOMPARE(run.guide.panel()->currentRow(), -1);
        // Nothing is on at Arte now; BBC One's progress moves on once a minute.
        QCOMPARE(run.guide.nextChangeSeconds(), noon + 16 * 60);
    }

    // A deadline of 0 leaves the loader's default in place. The last column says whether a guide
    // remains after the failure.
    void failuresReachTheToast_data()
    {
        QTest::addColumn<LocalHttpServer::Response>("response");
        QTest::addColumn<int>("deadlineMilliseconds");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hasGuide");
        QTest::newRow("HTTP status") << LocalHttpServer::Response{404, "<html>Not found</html>", "text/html"}
                                     << 0 << "could not be downloaded: The server returned HTTP status 404."
                                     << false;
        QTest::newRow("a login page")
            << LocalHttpServer::Response{200, "<!DOCTYPE html><html><body><form>Sign in</form></body></html>",
                                         "text/html"}
            << 0 << "This guide address does not give an XMLTV guide" << false;
        // The body ends just before the title Le Journal, after BBC One's programmes, so there is
        // something to keep.
        QTest::newRow("cut off") << LocalHttpServer::Response{200, newsGuide().left(
                                                                       newsGuide().indexOf("Le Journal"))}
                                 << 0 << "The guide was only partly read: " << true;
        // Sends XML comments without end: neither an error nor the end of the body stops the
        // reading, only the deadline of 400 ms.
        LocalHttpServer::Response endless{200, "<!-- more -->"};
        endless.endless = true;
        QTest::newRow("past the deadline") << endless << 400 << "did not finish within 0.4 seconds" << false;
    }

    void failuresReachTheToast()
    {
        QFETCH(LocalHttpServer::Response, response);
        QFETCH(int, deadlineMilliseconds);
        QFETCH(QString, message);
        QFETCH(bool, hasGuide);
        // Gives each row its own addresses on the shared server; "cut off" becomes
        // /failing/cut-off.xml.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        serveList("/failing/" + tag + ".m3u", "/failing/" + tag + ".xml");
        server_.setResponse("/failing/" + tag + ".xml", response);
        GuideLoaderLimits limits;
        if (deadlineMilliseconds > 0) {
            limits.deadline = std::chrono::milliseconds(deadlineMilliseconds);
        }
        Running run(network_, limits);
        run.open(server_.url("/failing/" + tag + ".m3u"));
        QTRY_VERIFY2(run.fixture.model->toastMessage().contains(message),
                     qPrintable(run.fixture.model->toastMessage()));
        // The toast may come before loading is marked as over, so the guide is checked only after
        // both.
        QTRY_VERIFY(!run.guide.isLoading());
        QCOMPARE(run.guide.hasGuide(), hasGuide);
    }

    void aNewListDropsTheOldGuide()
    {
        serveList("/first.m3u", "/slow.xml");
        LocalHttpServer::Response slow{200, newsGuide()};
        // The server takes the request but keeps back the answer until release(), which holds the
        // guide in its loading state.
        slow.held = true;
        server_.setResponse("/slow.xml", slow);
        server_.setResponse("/plain.m3u", {200, "#EXTM3U\n#EXTINF:-1,BBC One\nhttp://127.0.0.1:1/one.ts\n"});
        Running run(network_);
        run.open(server_.url("/first.m3u"));
        QTRY_COMPARE(server_.heldCount("/slow.xml"), 1);
        QVERIFY(run.guide.isLoading());
        QCOMPARE(run.guide.progressText(), QStringLiteral("Loading guide\u2026 0 MB"));
        // This list names no guide address. Opening it must end the running load at once, without
        // waiting for the held answer.
        run.open(server_.url("/plain.m3u"));
        QVERIFY(!run.guide.isLoading());
        QVERIFY(!run.guide.hasGuideAddress());
        // Lets the first list's answer go out late. It must neither bring back that guide nor
        // raise a toast, and the wait gives it time to do so.
        server_.release("/slow.xml");
        QTest::qWait(100);
        QVERIFY(!run.guide.hasGuide());
        QVERIFY(run.fixture.model->toastMessage().isEmpty());
    }
};

QTEST_GUILESS_MAIN(ProgrammeGuideTest)
#include "tst_programmeguide.moc"
