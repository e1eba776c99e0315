// The screen kept awake while video plays, against stand-ins for the desktop's screensaver and
// portal on a bus of the test's own: when a grant is taken, and that each one is handed back.

#include "busdoubles.h"
#include "modelfixture.h"
#include "privatebus.h"
#include "screensaverinhibitor.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One request of the portal's Inhibit; closing it ends the inhibition.
class StandInPortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    bool closed = false;

public slots:
    // The slot's name is the D-Bus method name, so the capital letter has to stay.
    void Close() { closed = true; }
};

// Gives out a request object for each Inhibit call and keeps it after it is closed, so a test can
// still read its closed flag.
class StandInPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    explicit StandInPortal(QDBusConnection connection)
        : connection_(std::move(connection))
    {
    }

    QList<uint> flags;
    // Held by pointer, because a request is registered by its address, which must stay the same
    // when the vector grows.
    std::vector<std::unique_ptr<StandInPortalRequest>> requests;

public slots:
    QDBusObjectPath Inhibit(const QString &, uint flag, const QVariantMap &)
    {
        flags.append(flag);
        requests.push_back(std::make_unique<StandInPortalRequest>());
        // Counted after the new request was added, so the first path ends in 1. Requests are not
        // removed, so no path comes up twice.
        const QString path = u"/org/freedesktop/portal/desktop/request/test/%1"_s.arg(requests.size());
        // Registered before the path is returned, so the caller can close the request straight
        // away.
        connection_.registerObject(path, requests.back().get(), QDBusConnection::ExportAllSlots);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection connection_;
};

} // namespace

class TestScreenSaverInhibitor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void heldWhileVideoPlays();
    void soundAloneKeepsNothingAwake();
    void aGrantAfterThePauseIsHandedBack();
    void releasedWhenTheWindowCloses();
    void thePortalStandsInForAMissingScreenSaver();
    void nothingToAskIsNoFault();

private:
    void playVideo();

    PrivateBus bus_;
    QDBusConnection desktop_{QString()};
    StandInScreenSaver screenSaver_;
    std::unique_ptr<ModelFixture> f_;
};

void TestScreenSaverInhibitor::initTestCase()
{
    QVERIFY(bus_.start());
    desktop_ = bus_.connect(u"desktop"_s);
    QVERIFY(desktop_.registerObject(u"/org/freedesktop/ScreenSaver"_s, &screenSaver_,
                                    QDBusConnection::ExportAllSlots));
}

void TestScreenSaverInhibitor::init()
{
    QVERIFY(desktop_.registerService(u"org.freedesktop.ScreenSaver"_s));
    screenSaver_.held.clear();
    // Counts requests, granted and returned ones alike, so it has to start from 0 for each test.
    screenSaver_.inhibits = 0;
    f_ = std::make_unique<ModelFixture>();
}

void TestScreenSaverInhibitor::cleanup()
{
    f_.reset();
    desktop_.unregisterService(u"org.freedesktop.ScreenSaver"_s);
}

void TestScreenSaverInhibitor::playVideo()
{
    f_->model->play(QUrl::fromLocalFile(u"/media/clip.mp4"_s), u"clip.mp4"_s, false);
    // The picture size is what makes this a video: without it the same steps count as sound alone.
    // The tick lets the model notice it.
    f_->engine->setPresentationSize(QSize(1280, 720));
    f_->engine->tick();
}

void TestScreenSaverInhibitor::heldWhileVideoPlays()
{
    ScreenSaverInhibitor inhibitor(f_->model.get(), bus_.connect(u"player"_s));
    playVideo();
    QTRY_COMPARE(screenSaver_.held.size(), 1);
    // Waited for separately, since the screensaver holds the grant before its reply has reached
    // the inhibitor.
    QTRY_VERIFY(inhibitor.isInhibiting());
    QCOMPARE(screenSaver_.applications.constLast(), QCoreApplication::applicationName());

    f_->model->togglePlayback();
    QTRY_VERIFY(screenSaver_.held.isEmpty());
    QVERIFY(!inhibitor.isInhibiting());

    f_->model->togglePlayback();
    QTRY_COMPARE(screenSaver_.held.size(), 1);
    // One request for each stretch of playing; a higher number would mean that it asked again
    // while already holding a grant.
    QCOMPARE(screenSaver_.inhibits, 2);

    f_->model->stop();
    QTRY_VERIFY(screenSaver_.held.isEmpty());
}

void TestScreenSaverInhibitor::soundAloneKeepsNothingAwake()
{
    ScreenSaverInhibitor inhibitor(f_->model.get(), bus_.connect(u"player"_s));
    f_->model->play(QUrl::fromLocalFile(u"/media/song.mp3"_s), u"song.mp3"_s, false);
    f_->engine->tick();
    // A fixed wait, as a request that should not come cannot be polled for.
    QTest::qWait(100);
    QCOMPARE(screenSaver_.inhibits, 0);

    // The picture of a video can arrive after playback started.
    f_->engine->setPresentationSize(QSize(640, 360));
    f_->engine->tick();
    QTRY_COMPARE(screenSaver_.held.size(), 1);
}

void TestScreenSaverInhibitor::aGrantAfterThePauseIsHandedBack()
{
    ScreenSaverInhibitor inhibitor(f_->model.get(), bus_.connect(u"player"_s));
    playVideo();
    // Paused before the screensaver answered.
    f_->model->togglePlayback();
    // The request must have arrived first, or the empty list below would only show that nobody had
    // asked yet.
    QTRY_COMPARE(screenSaver_.inhibits, 1);
    QTRY_VERIFY(screenSaver_.held.isEmpty());
    // Looks again a little later, to catch a grant that would settle after the first look.
    QTest::qWait(50);
    QVERIFY(screenSaver_.held.isEmpty());
    QVERIFY(!inhibitor.isInhibiting());
}

void TestScreenSaverInhibitor::releasedWhenTheWindowCloses()
{
    {
        // The inner block ends the inhibitor while the model is still playing, so the release can
        // come only from its destructor.
        ScreenSaverInhibitor inhibitor(f_->model.get(), bus_.connect(u"player"_s));
        playVideo();
        QTRY_COMPARE(screenSaver_.held.size(), 1);
    }
    QTRY_VERIFY(screenSaver_.held.isEmpty());
}

void TestScreenSaverInhibitor::thePortalStandsInForAMissingScreenSaver()
{
    desktop_.unregisterService(u"org.freedesktop.ScreenSaver"_s);
    QDBusConnection portalBus = bus_.connect(u"portal"_s);
    // The portal registers its request objects on this same connection, so they are found under
    // the portal's bus name.
    StandInPortal portal(portalBus);
    QVERIFY(portalBus.registerObject(u"/org/freedesktop/portal/desktop"_s, &portal,
                                     QDBusConnection::ExportAllSlots));
    QVERIFY(portalBus.registerService(u"org.freedesktop.portal.Desktop"_s));

    ScreenSaverInhibitor inhibitor(f_->model.get(), bus_.connect(u"player"_s));
    playVideo();
    QTRY_VERIFY(inhibitor.isInhibiting());
    // Idle is what blanks the screen.
    QCOMPARE(portal.flags, (QList<uint>{8}));

    f_->model->togglePlayback();
    // A portal grant is given back by closing its request object, so the flag there is the thing
    // to watch.
    QTRY_VERIFY(portal.requests.front()->closed);
    QVERIFY(!inhibitor.isInhibiting());
    portalBus.unregisterService(u"org.freedesktop.portal.Desktop"_s);
}

void TestScreenSaverInhibitor::nothingToAskIsNoFault()
{
    desktop_.unregisterService(u"org.freedesktop.ScreenSaver"_s);
    ScreenSaverInhibitor inhibitor(f_->model.get(), bus_.connect(u"player"_s));
    playVideo();
    // Gives the unanswered requests time to fail before looking.
    QTest::qWait(200);
    QVERIFY(!inhibitor.isInhibiting());
    f_->model->togglePlayback();
    QVERIFY(!inhibitor.isInhibiting());

    ScreenSaverInhibitor withoutBus(f_->model.get(), QDBusConnection(u"never connected"_s));
    // The model was paused just above, so this starts the video again, now with an inhibitor that
    // has no bus watching.
    f_->model->togglePlayback();
    QVERIFY(!withoutBus.isInhibiting());
}

QTEST_GUILESS_MAIN(TestScreenSaverInhibitor)

#include "tst_screensaverinhibitor.moc"
