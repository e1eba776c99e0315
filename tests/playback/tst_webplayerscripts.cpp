/*
 * Pins the exact text of the scripts sent to the web view and the moment they arrive. Calls on the
 * registry are queued until the event loop runs, so the tests queue calls, pump events and then
 * compare what the recording view received. The last test drives the same path from the model,
 * with a web address open, and checks that the native engine sees none of it.
 */
#include "modelfixture.h"
#include "numbertext.h"
#include "youtubeplayerregistry.h"

#include <QTest>

#include <limits>

// The script calls that reach the embedded web player's page, and how the registry delivers them.
class TestWebPlayerScripts : public QObject {
    Q_OBJECT

private slots:
    void numberText_data();
    void numberText();
    void deliveryIsDeferredAndOrdered();
    void callsWithoutAViewAreDropped();
    void viewIsLookedUpWhenTheCallRuns();
    void clearingAnOlderViewKeepsTheNewer();
    void transportCommandsSendScripts();
};

// Whole values keep a ".0", no value turns to exponent form, and a fraction gets the fewest digits
// that read back as the same double: 0.1 + 0.2 needs seventeen, 0.35 only two.
void TestWebPlayerScripts::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole negative") << -10.0 << "-10.0";
    QTest::newRow("fraction") << 0.35 << "0.35";
    QTest::newRow("one") << 1.0 << "1.0";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("hundred thousand") << 1e5 << "100000.0";
    QTest::newRow("small fraction") << 0.0005 << "0.0005";
    QTest::newRow("large") << 1e21 << "1000000000000000000000.0";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "NaN";
}

void TestWebPlayerScripts::numberText()
{
    QFETCH(double, value);
    QTEST(scriptNumberText(value), "text");
}

void TestWebPlayerScripts::deliveryIsDeferredAndOrdered()
{
    RecordingScriptTarget view;
    YouTubePlayerRegistry registry;
    registry.setWebView(&view);
    registry.evaluate(QStringLiteral("first();"));
    registry.setMuted(false);
    registry.setMuted(true);
    // Nothing may arrive before the event loop runs. Afterwards both mute calls show up, so a
    // later call does not replace an earlier one still waiting.
    QVERIFY(view.scripts.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(view.scripts, QStringList({"first();", "tavrinSetMuted(false);", "tavrinSetMuted(true);"}));
}

void TestWebPlayerScripts::callsWithoutAViewAreDropped()
{
    RecordingScriptTarget view;
    YouTubePlayerRegistry registry;
    registry.evaluate(QStringLiteral("lost();"));
    // The call has to run while no view is set. Without this pump it would still be queued when
    // the view is attached, and would reach it.
    QCoreApplication::processEvents();
    registry.setWebView(&view);
    QCoreApplication::processEvents();
    QVERIFY(view.scripts.isEmpty());
}

void TestWebPlayerScripts::viewIsLookedUpWhenTheCallRuns()
{
    YouTubePlayerRegistry registry;
    auto *dismantled = new RecordingScriptTarget;
    registry.setWebView(dismantled);
    registry.evaluate(QStringLiteral("dropped();"));
    delete dismantled; // gone before the call runs
    QCoreApplication::processEvents();
    QVERIFY(!registry.webView());

    RecordingScriptTarget later;
    // Queued while no view is set, yet delivered, because the target is looked up only when the
    // call runs.
    registry.evaluate(QStringLiteral("reaches the later view();"));
    registry.setWebView(&later);
    QCoreApplication::processEvents();
    QCOMPARE(later.scripts, QStringList({"reaches the later view();"}));
}

void TestWebPlayerScripts::clearingAnOlderViewKeepsTheNewer()
{
    RecordingScriptTarget older;
    RecordingScriptTarget newer;
    YouTubePlayerRegistry registry;
    registry.setWebView(&older);
    registry.setWebView(&newer);
    // A view that is no longer the current one must not clear its successor, so a late teardown of
    // the older view changes nothing.
    registry.clearWebView(&older);
    QCOMPARE(registry.webView(), &newer);
    registry.clearWebView(&newer);
    QVERIFY(!registry.webView());
}

void TestWebPlayerScripts::transportCommandsSendScripts()
{
    // Declared before the fixture so that it is destroyed after it, since the registry in there is
    // handed its address.
    RecordingScriptTarget view;
    ModelFixture f;
    f.webPlayer.setWebView(&view);
    QCoro::waitFor(
        f.model->openRemote(QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"), std::nullopt));
    QVERIFY(f.model->isPlaying());

    f.model->togglePlayback(); // inverts without asking the page
    QVERIFY(!f.model->isPlaying());
    f.model->skip(-5);
    f.model->skip(10);
    f.model->setVolume(0.35);
    QVERIFY(!f.model->isMuted());
    // The model keeps 1.2, but the page is sent 1.0.
    f.model->setVolume(1.2);
    QCOMPARE(f.model->volume(), 1.2);
    // Volume 0 counts as muted without sending a mute script, so the toggle that follows sends
    // tavrinSetMuted(false).
    f.model->setVolume(0);
    QVERIFY(f.model->isMuted());
    f.model->toggleMute();
    ModelFixture::settle();
    QCOMPARE(view.scripts, QStringList({"tavrinToggle();", "tavrinSkip(-5.0);", "tavrinSkip(10.0);",
                                        "tavrinSetVolume(0.35);", "tavrinSetVolume(1.0);",
                                        "tavrinSetVolume(0.0);", "tavrinSetMuted(false);"}));
    // The native player is left alone meanwhile.
    QVERIFY(f.engine->seeks.isEmpty());
    QCOMPARE(f.engine->volume(), 1.0f);
    QVERIFY(!f.engine->isMuted());
}

QTEST_GUILESS_MAIN(TestWebPlayerScripts)
#include "tst_webplayerscripts.moc"
