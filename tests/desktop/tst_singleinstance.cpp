// One player per desktop session, on a bus of the test's own: the first launch takes the later
// launches' requests, and only media it would open itself gets through.

#include "privatebus.h"
#include "singleinstance.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets several SingleInstance objects in one process stand for separate launches, each on a bus
// connection of its own, since the bus tells its clients apart by connection. start() tries to
// lead: the first gets the primary role, a later one passes its file and activation token to the
// first and reports handedOver, and one without a bus reports alone. What arrives at the first is
// read from its two signals. The running object has to outlive the later launch's start(), or
// there is nobody to hand over to.
class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void aLaterLaunchHandsItsFileOver();
    void aLaterLaunchWithoutAFileBringsThePlayerForward();
    void onlyOpenableMediaIsOpened_data();
    void onlyOpenableMediaIsOpened();
    void theNextLaunchLeadsOnceThePlayerIsGone();
    void withoutABusEachLaunchPlaysAlone();

private:
    PrivateBus bus_;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY(bus_.start());
}

void TestSingleInstance::aLaterLaunchHandsItsFileOver()
{
    SingleInstance running(bus_.connect(u"first"_s));
    QCOMPARE(running.start(QUrl::fromLocalFile(u"/media/a.mp4"_s)), SingleInstance::Role::primary);
    // The spies are attached after start(), so they count just what the later launch brings.
    QSignalSpy opened(&running, &SingleInstance::openRequested);
    QSignalSpy activated(&running, &SingleInstance::activateRequested);

    SingleInstance later(bus_.connect(u"second"_s));
    // A bare # would begin a fragment in an address and cut the name short, so equality at the
    // other end shows that it was escaped on the way.
    const QUrl file = QUrl::fromLocalFile(u"/media/My Film #2.mkv"_s);
    QCOMPARE(later.start(file), SingleInstance::Role::handedOver);
    // No waiting: when start() has returned handedOver, the first instance has already dealt with
    // the request.
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.constFirst().constFirst().toUrl(), file);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.constFirst().constFirst().toString(), QString());
}

void TestSingleInstance::aLaterLaunchWithoutAFileBringsThePlayerForward()
{
    SingleInstance running(bus_.connect(u"first"_s));
    QCOMPARE(running.start(std::nullopt), SingleInstance::Role::primary);
    QSignalSpy opened(&running, &SingleInstance::openRequested);
    QSignalSpy activated(&running, &SingleInstance::activateRequested);

    // The desktop's permission to raise a window, given to the later launch, goes along.
    qputenv("XDG_ACTIVATION_TOKEN", "token-of-the-launch");
    SingleInstance later(bus_.connect(u"second"_s));
    QCOMPARE(later.start(std::nullopt), SingleInstance::Role::handedOver);
    // Removed before the checks, because a failed QCOMPARE leaves the function at once and the
    // token would stay for the later tests.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    // With no file to pass on, the player is brought forward and nothing is opened.
    QCOMPARE(opened.count(), 0);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.constFirst().constFirst().toString(), u"token-of-the-launch"_s);
}

void TestSingleInstance::onlyOpenableMediaIsOpened_data()
{
    QTest::addColumn<QStringList>("uris");
    QTest::addColumn<QUrl>("opened");

    QTest::newRow("a stream") << QStringList{u"https://127.0.0.1/live.m3u8"_s}
                              << QUrl(u"https://127.0.0.1/live.m3u8"_s);
    // The ftp address is passed over, b.mp4 is opened, and c.mp4 is dropped although it could be
    // opened too: one request opens one file at most.
    QTest::newRow("the first the player opens")
        << QStringList{u"ftp://127.0.0.1/a.mp4"_s, u"file:///media/b.mp4"_s, u"file:///media/c.mp4"_s}
        << QUrl::fromLocalFile(u"/media/b.mp4"_s);
    QTest::newRow("engine-only protocols") << QStringList{u"av://lavfi:testsrc"_s, u"edl://a"_s} << QUrl();
    QTest::newRow("nothing") << QStringList{} << QUrl();
}

// What any process on the session bus may send, not only a launch of the player.
void TestSingleInstance::onlyOpenableMediaIsOpened()
{
    QFETCH(QStringList, uris);
    QFETCH(QUrl, opened);
    SingleInstance running(bus_.connect(u"first"_s));
    QCOMPARE(running.start(std::nullopt), SingleInstance::Role::primary);
    QSignalSpy open(&running, &SingleInstance::openRequested);
    QSignalSpy activated(&running, &SingleInstance::activateRequested);

    QDBusConnection other = bus_.connect(u"other"_s);
    // Calls the interface directly, so the list arrives without having gone through a launch's own
    // start().
    const QDBusMessage reply = callMethod(other, SingleInstance::serviceName, SingleInstance::objectPath,
                                          u"org.freedesktop.Application"_s, u"Open"_s, {uris, QVariantMap()});
    // An ordinary reply even when nothing in the list can be opened.
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(open.count(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty())
        QCOMPARE(open.constFirst().constFirst().toUrl(), opened);
    // The player comes forward once in each row, also for an empty list.
    QCOMPARE(activated.count(), 1);
}

void TestSingleInstance::theNextLaunchLeadsOnceThePlayerIsGone()
{
    {
        // The block ends this instance before the next one starts; its name has to be free by
        // then, or the next would try to hand over.
        SingleInstance running(bus_.connect(u"first"_s));
        QCOMPARE(running.start(std::nullopt), SingleInstance::Role::primary);
    }
    SingleInstance next(bus_.connect(u"second"_s));
    QCOMPARE(next.start(QUrl::fromLocalFile(u"/media/a.mp4"_s)), SingleInstance::Role::primary);
}

void TestSingleInstance::withoutABusEachLaunchPlaysAlone()
{
    SingleInstance alone(QDBusConnection(u"never connected"_s));
    // A role apart from primary: the launch plays its file, but no later launch can reach it.
    QCOMPARE(alone.start(QUrl::fromLocalFile(u"/media/a.mp4"_s)), SingleInstance::Role::alone);
}

QTEST_GUILESS_MAIN(TestSingleInstance)

#include "tst_singleinstance.moc"
