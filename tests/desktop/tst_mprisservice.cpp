// The player as the desktop's media controls see it, through a real bus of the test's own: what a
// client reads, what its commands do to the model, and what it is told when something changes.

#include "busdoubles.h"
#include "modelfixture.h"
#include "mprisservice.h"
#include "privatebus.h"

#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Puts a real MprisService over a model with a test engine and talks to it from a second
// connection, so reads, commands and signals cross the bus as they would for a desktop widget. A
// test usually brings the model to a state with apply(), acts through command() or on the model
// itself, then compares the model, the engine's recorded seeks, the properties and what listener_
// received. init() builds a new model and service for each test and cleanup() takes them down,
// while the bus, the client and the listener last for the whole run.
const QString playerInterface = u"org.mpris.MediaPlayer2.Player"_s;
const QString rootInterface = u"org.mpris.MediaPlayer2"_s;
const QUrl clip = QUrl::fromLocalFile(u"/media/clip.mp4"_s);

// The states apply() can set up. stoppedFile differs from nothing in that a file was played
// before, so Play has something to return to.
enum class Setup { nothing, filePlaying, filePaused, liveStream, webVideo, stoppedFile };

} // namespace

// Test data columns are stored by meta type. The macro specialises a Qt template and so has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Setup)

class TestMprisService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readsWhatTheModelShows_data();
    void readsWhatTheModelShows();
    void raiseAndQuitReachTheApplication();
    void playbackCommandsDriveTheModel();
    void nextAndPreviousChangeChannels();
    void seeking_data();
    void seeking();
    void volumeBothWays();
    void openUri_data();
    void openUri();
    void announcesEachChangeOnce();
    void seekedOnJumpsOnly();
    void silentWithoutBusOrName();

private:
    void apply(Setup setup);
    QVariant property(const QString &name, const QString &interface = playerInterface);
    QDBusMessage command(const QString &method, const QVariantList &arguments = {});
    QVariantMap metadata() { return asMap(property(u"Metadata"_s)); }
    void tickAt(double seconds);

    PrivateBus bus_;
    std::unique_ptr<ModelFixture> f_;
    std::unique_ptr<MprisService> service_;
    QDBusConnection client_{QString()};
    MprisListener listener_;
};

void TestMprisService::initTestCase()
{
    QVERIFY(bus_.start());
    client_ = bus_.connect(u"client"_s);
    QVERIFY(client_.isConnected());
    // Subscribed once by the well-known name, before a service exists, and kept while the services
    // of the single tests come and go.
    QVERIFY(client_.connect(MprisService::serviceName, MprisService::objectPath,
                            u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s, &listener_,
                            SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    // Seeked belongs to the player interface and PropertiesChanged to the standard properties
    // interface, so one subscription cannot cover both.
    QVERIFY(client_.connect(MprisService::serviceName, MprisService::objectPath, playerInterface, u"Seeked"_s,
                            &listener_, SLOT(seeked(qlonglong))));
}

void TestMprisService::init()
{
    f_ = std::make_unique<ModelFixture>();
    // The service gets a connection of its own, apart from the client's, and a plain pointer to
    // the model, which therefore has to be made first.
    service_ = std::make_unique<MprisService>(f_->model.get(), bus_.connect(u"player"_s));
    // Fails if the name is still taken, for example by a service left over from the test before.
    QVERIFY(service_->isRegistered());
    // Signals are matched by sender; let the client learn the new owner of the name.
    QTest::qWait(50);
    // Emptied after the wait, so that signals sent while the service was set up do not enter the
    // test's counts.
    listener_.changes.clear();
    listener_.seeks.clear();
}

void TestMprisService::cleanup()
{
    // The service goes first, since it was given a plain pointer into the fixture. Its name has to
    // be free again for the next init().
    service_.reset();
    f_.reset();
}

QVariant TestMprisService::property(const QString &name, const QString &interface)
{
    return readProperty(client_, MprisService::serviceName, MprisService::objectPath, interface, name);
}

QDBusMessage TestMprisService::command(const QString &method, const QVariantList &arguments)
{
    // The reply is the return value, so by then the service has answered, and the tests can look
    // at the model without waiting.
    return callMethod(client_, MprisService::serviceName, MprisService::objectPath, playerInterface, method,
                      arguments);
}

void TestMprisService::tickAt(double seconds)
{
    // The clock is set before the tick, so that the tick reports the new position. Time does not
    // run by itself here: tickAt(10) followed by tickAt(10.25) is a quarter second of playback.
    f_->engine->setCurrentTime(seconds);
    f_->engine->tick();
    ModelFixture::settle();
}

void TestMprisService::apply(Setup setup)
{
    // There is no default, so a compiler can warn when a new Setup value is left out.
    switch (setup) {
    case Setup::nothing:
        return;
    case Setup::filePlaying:
    case Setup::filePaused:
    case Setup::stoppedFile:
        // The three file states share this start, 10 s into a 30 s file. Paused has to keep that
        // position, while stopped has to fall back to 0.
        f_->model->play(clip, u"clip.mp4"_s, false);
        f_->engine->setItemDuration(30);
        tickAt(10);
        if (setup == Setup::filePaused)
            f_->model->togglePlayback();
        if (setup == Setup::stoppedFile)
            f_->model->stop();
        return;
    case Setup::liveStream:
        f_->model->play(QUrl(u"http://127.0.0.1:9/live.m3u8"_s), u"Live"_s, true);
        // An endless duration marks the live stream; the table expects it to show up as no length
        // and no seeking, with the position still counted.
        f_->engine->setItemDuration(std::numeric_limits<double>::infinity());
        tickAt(3);
        return;
    case Setup::webVideo:
        // No duration or tick is given here, which is why the table expects no length and a
        // position of 0.
        f_->model->startOpenRemote(u"https://www.youtube.com/watch?v=abcdefghijk"_s, u"Talk"_s);
        ModelFixture::settle();
        return;
    }
}

void TestMprisService::readsWhatTheModelShows_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<qlonglong>("length");
    QTest::addColumn<qlonglong>("position");
    QTest::addColumn<bool>("canPlay");
    QTest::addColumn<bool>("canPause");
    QTest::addColumn<bool>("canSeek");

    // Stands for no mpris:length entry at all, which is not the same as a length of 0.
    const qlonglong none = -1;
    // An empty title means that no track is current; the test then expects the no-track path
    // instead of a title.
    QTest::newRow("nothing loaded") << Setup::nothing << u"Stopped"_s << QString() << none << 0LL << false
                                    << false << false;
    QTest::newRow("a file playing") << Setup::filePlaying << u"Playing"_s << u"clip.mp4"_s << 30'000'000LL
                                    << 10'000'000LL << true << true << true;
    QTest::newRow("a file paused") << Setup::filePaused << u"Paused"_s << u"clip.mp4"_s << 30'000'000LL
                                   << 10'000'000LL << true << true << true;
    QTest::newRow("a live stream has no length and no seeking")
        << Setup::liveStream << u"Playing"_s << u"Live"_s << none << 3'000'000LL << true << true << false;
    // Seeking is allowed without a known length, so CanSeek cannot simply be derived from the
    // length.
    QTest::newRow("the web player skips by itself")
        << Setup::webVideo << u"Playing"_s << u"Talk"_s << none << 0LL << true << true << true;
    // Differs from the first row in CanPlay alone, because the stopped file is remembered.
    QTest::newRow("stopped, the file can play again")
        << Setup::stoppedFile << u"Stopped"_s << QString() << none << 0LL << true << false << false;
}

void TestMprisService::readsWhatTheModelShows()
{
    QFETCH(Setup, setup);
    QFETCH(QString, status);
    QFETCH(QString, title);
    QFETCH(qlonglong, length);
    QFETCH(qlonglong, position);
    QFETCH(bool, canPlay);
    QFETCH(bool, canPause);
    QFETCH(bool, canSeek);
    apply(setup);

    QCOMPARE(property(u"PlaybackStatus"_s).toString(), status);
    const QVariantMap data = metadata();
    if (title.isEmpty()) {
        QCOMPARE(trackId(data), MprisService::noTrackPath);
        // The track id is the sole entry, so after a stop no title or length of the old file
        // remains.
        QCOMPARE(data.size(), 1);
    } else {
        // Just the prefix is compared, as the rest changes from one track to the next.
        QVERIFY(trackId(data).startsWith(u"/org/tavrin/MediaPlayer/Track/"_s));
        QCOMPARE(data.value(u"xesam:title"_s).toString(), title);
    }
    // Lengths are 64-bit microseconds, and only when the model knows one.
    QCOMPARE(data.contains(u"mpris:length"_s), length != -1);
    if (length != -1) {
        // The type is checked by itself, because toLongLong() would also convert a 32-bit number
        // and hide the wrong type.
        QCOMPARE(data.value(u"mpris:length"_s).metaType(), QMetaType::fromType<qlonglong>());
        QCOMPARE(data.value(u"mpris:length"_s).toLongLong(), length);
    }
    QCOMPARE(property(u"Position"_s).toLongLong(), position);
    QCOMPARE(property(u"CanPlay"_s).toBool(), canPlay);
    QCOMPARE(property(u"CanPause"_s).toBool(), canPause);
    QCOMPARE(property(u"CanSeek"_s).toBool(), canSeek);
    // This and the next answer are the same in every row, even with nothing loaded.
    QCOMPARE(property(u"CanControl"_s).toBool(), true);
    QCOMPARE(property(u"CanGoNext"_s).toBool(), false);
}

void TestMprisService::raiseAndQuitReachTheApplication()
{
    QSignalSpy raise(service_.get(), &MprisService::raiseRequested);
    QSignalSpy quit(service_.get(), &MprisService::quitRequested);
    // These two belong to the root interface, so command(), which is tied to the player interface,
    // cannot send them.
    callMethod(client_, MprisService::serviceName, MprisService::objectPath, rootInterface, u"Raise"_s);
    callMethod(client_, MprisService::serviceName, MprisService::objectPath, rootInterface, u"Quit"_s);
    QCOMPARE(raise.count(), 1);
    QCOMPARE(quit.count(), 1);
}

void TestMprisService::playbackCommandsDriveTheModel()
{
    apply(Setup::filePlaying);
    PlayerModel &model = *f_->model;

    // Play and Pause say what they want, whatever the state; PlayPause turns it over.
    command(u"Pause"_s);
    QCOMPARE(model.isPlaying(), false);
    // Sent a second time on purpose: a Pause that merely toggled would start playback again here.
    command(u"Pause"_s);
    QCOMPARE(model.isPlaying(), false);
    command(u"Play"_s);
    QCOMPARE(model.isPlaying(), true);
    command(u"Play"_s);
    QCOMPARE(model.isPlaying(), true);
    command(u"PlayPause"_s);
    QCOMPARE(model.isPlaying(), false);

    command(u"Stop"_s);
    QCOMPARE(model.title(), u"No Media Selected"_s);
    // The engine's item is gone, so the Play below has to load the file anew and cannot just
    // resume.
    QCOMPARE(f_->engine->hasCurrentItem(), false);
    // Play after Stop starts the stopped file again, as the window's play button does.
    command(u"Play"_s);
    QCOMPARE(f_->engine->currentItemAddress(), clip);
    QCOMPARE(model.isPlaying(), true);
}

void TestMprisService::nextAndPreviousChangeChannels()
{
    QTemporaryDir folder;
    QFile list(folder.filePath(u"list.m3u"_s));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("#EXTINF:-1,One\nhttp://viewer:secret@127.0.0.1:9/one.ts?token=t\n"
               "#EXTINF:-1,Two\nhttp://127.0.0.1:9/two.ts\n");
    list.close();
    f_->chooser.answer = QUrl::fromLocalFile(list.fileName());
    f_->model->importLocalM3U(std::nullopt);
    ModelFixture::settle();
    QTRY_VERIFY(listener_.last(u"CanGoNext"_s).toBool());
    QCOMPARE(property(u"CanGoNext"_s).toBool(), true);
    QCOMPARE(property(u"CanGoPrevious"_s).toBool(), true);

    command(u"Next"_s);
    QCOMPARE(f_->model->title(), u"One"_s);
    // Other programs never see the credentials the address carries.
    tickAt(1);
    QCOMPARE(metadata().value(u"xesam:url"_s).toString(),
             u"http://viewer:***@127.0.0.1:9/one.ts?token=***"_s);
    QCOMPARE(f_->engine->currentItemAddress(), QUrl(u"http://viewer:secret@127.0.0.1:9/one.ts?token=t"_s));
    command(u"Next"_s);
    QCOMPARE(f_->model->title(), u"Two"_s);
    command(u"Previous"_s);
    QCOMPARE(f_->model->title(), u"One"_s);
    command(u"Previous"_s);
    QCOMPARE(f_->model->title(), u"Two"_s);

    f_->model->clearNetworkStream();
    ModelFixture::settle();
    QCOMPARE(property(u"CanGoNext"_s).toBool(), false);
    command(u"Next"_s);
    QCOMPARE(f_->engine->hasCurrentItem(), false);
}

void TestMprisService::seeking_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<qlonglong>("microseconds");
    // Chooses the track id sent with SetPosition. Seek carries no id, so its rows leave this
    // unused.
    QTest::addColumn<bool>("ofCurrentTrack");
    // -1 for no seek at all.
    QTest::addColumn<double>("target");

    // Playback stands at 10 s, so 10 + 5 gives 15.
    QTest::newRow("forward 5 s") << u"Seek"_s << 5'000'000LL << true << 15.0;
    // 10 - 20 would be -10 and is held at 0; in the next row 10 + 60 would be 70 and is held at
    // 30.
    QTest::newRow("back past the start stops at 0") << u"Seek"_s << -20'000'000LL << true << 0.0;
    QTest::newRow("past the end stops at the end") << u"Seek"_s << 60'000'000LL << true << 30.0;
    QTest::newRow("to a position") << u"SetPosition"_s << 25'500'000LL << true << 25.5;
    QTest::newRow("to a position of another track") << u"SetPosition"_s << 25'000'000LL << false << -1.0;
    // One second past the 30 s file. SetPosition ignores such a target, where Seek goes to the
    // nearest end.
    QTest::newRow("to a position beyond the length") << u"SetPosition"_s << 31'000'000LL << true << -1.0;
    QTest::newRow("to a negative position") << u"SetPosition"_s << -1LL << true << -1.0;
}

void TestMprisService::seeking()
{
    QFETCH(QString, method);
    QFETCH(qlonglong, microseconds);
    QFETCH(bool, ofCurrentTrack);
    QFETCH(double, target);
    apply(Setup::filePlaying);

    if (method == u"Seek") {
        command(method, {microseconds});
    } else {
        // The made-up id has the usual form, so it can be turned down only by comparing it with
        // the current track.
        const QString track = ofCurrentTrack ? trackId(metadata()) : u"/org/tavrin/MediaPlayer/Track/999"_s;
        // The id must travel as an object path; a plain string is another D-Bus type and would not
        // fit the method's signature.
        command(method, {QVariant::fromValue(QDBusObjectPath(track)), microseconds});
    }
    if (target < 0) {
        QVERIFY(f_->engine->seeks.isEmpty());
    } else {
        // Exactly one seek, so a target beyond an end is corrected before it reaches the engine,
        // not by a second seek.
        QCOMPARE(f_->engine->seeks.size(), 1);
        QCOMPARE(f_->engine->seeks.constFirst(), MediaTime::fromSeconds(target));
    }
}

void TestMprisService::volumeBothWays()
{
    apply(Setup::filePlaying);
    PlayerModel &model = *f_->model;
    // Volume is changed by writing a property, not by calling a method, so command() does not
    // serve here.
    const auto setVolume = [this](double value) {
        return writeProperty(client_, MprisService::serviceName, MprisService::objectPath, playerInterface,
                             u"Volume"_s, value);
    };

    // Checked once, to tell a refused write from one that was accepted without effect.
    QCOMPARE(setVolume(0.35).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(model.volume(), 0.35);
    QCOMPARE(model.isMuted(), false);
    QCOMPARE(property(u"Volume"_s).toDouble(), 0.35);

    // Beyond the ends is held to them; 0 mutes, as the window's slider does.
    setVolume(1.7);
    QCOMPARE(model.volume(), 1.0);
    // The lambda's parameter turns this into 0.0, so a double is sent, not an int.
    setVolume(0);
    QCOMPARE(model.isMuted(), true);
    QCOMPARE(property(u"Volume"_s).toDouble(), 0.0);

    // Muted in the window reads as silence on the bus.
    setVolume(0.8);
    // Relies on the 0.8 having ended the mute from the 0 above; otherwise this would unmute and
    // the property would read 0.8.
    model.toggleMute();
    QCOMPARE(property(u"Volume"_s).toDouble(), 0.0);
}

void TestMprisService::openUri_data()
{
    QTest::addColumn<QString>("uri");
    // An empty address means that the request must be refused.
    QTest::addColumn<QUrl>("opened");

    QTest::newRow("a file URI") << u"file:///media/My%20Film.mkv"_s
                                << QUrl::fromLocalFile(u"/media/My Film.mkv"_s);
    // A path without a scheme is accepted as well, as long as it is absolute.
    QTest::newRow("an absolute path") << u"/media/b.mp4"_s << QUrl::fromLocalFile(u"/media/b.mp4"_s);
    QTest::newRow("a stream") << u"https://127.0.0.1/live.m3u8"_s << QUrl(u"https://127.0.0.1/live.m3u8"_s);
    QTest::newRow("another protocol") << u"ftp://127.0.0.1/a.mp4"_s << QUrl();
    QTest::newRow("an engine-only protocol") << u"av://lavfi:testsrc"_s << QUrl();
    // The service cannot know which folder the sender meant, so a relative name is refused.
    QTest::newRow("a relative path") << u"a.mp4"_s << QUrl();
}

void TestMprisService::openUri()
{
    QFETCH(QString, uri);
    QFETCH(QUrl, opened);
    QSignalSpy open(service_.get(), &MprisService::openRequested);

    const QDBusMessage reply = command(u"OpenUri"_s, {uri});
    if (opened.isEmpty()) {
        // A refusal is an error reply, so the sender learns of it, and the count below makes sure
        // nothing was opened all the same.
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), u"org.freedesktop.DBus.Error.NotSupported"_s);
        QCOMPARE(open.count(), 0);
    } else {
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(open.count(), 1);
        // The first signal recorded, then its first argument.
        QCOMPARE(open.constFirst().constFirst().toUrl(), opened);
    }
}

void TestMprisService::announcesEachChangeOnce()
{
    apply(Setup::filePlaying);
    // Starting the file, its duration and the tick all touch the model, yet a single message
    // carries the outcome.
    QTRY_COMPARE(listener_.changes.size(), 1);
    QVariantMap first = listener_.changes.constFirst();
    QCOMPARE(first.value(u"PlaybackStatus"_s).toString(), u"Playing"_s);
    const QString firstTrack = trackId(asMap(first.value(u"Metadata"_s)));
    QVERIFY(firstTrack.startsWith(u"/org/tavrin/MediaPlayer/Track/"_s));

    // Playing on moves only the position, which clients estimate themselves.
    tickAt(10.25);
    tickAt(10.5);
    // Shows that something does not happen, so it needs a fixed wait; QTRY_COMPARE would succeed
    // at once on the count already there.
    QTest::qWait(50);
    QCOMPARE(listener_.changes.size(), 1);

    f_->model->togglePlayback();
    QTRY_COMPARE(listener_.changes.size(), 2);
    // The whole map is compared, so an unchanged property sent along would fail the test.
    QCOMPARE(listener_.changes.at(1), (QVariantMap{{u"PlaybackStatus"_s, u"Paused"_s}}));

    // Another file is another track, even with the same name.
    f_->model->play(QUrl::fromLocalFile(u"/elsewhere/clip.mp4"_s), u"clip.mp4"_s, false);
    QTRY_COMPARE(listener_.changes.size(), 3);
    const QVariantMap third = listener_.changes.at(2);
    // The model was paused, so playing the new file changes the status together with the metadata.
    QCOMPARE(third.value(u"PlaybackStatus"_s).toString(), u"Playing"_s);
    QVERIFY(third.contains(u"Metadata"_s));
    QVERIFY(trackId(asMap(third.value(u"Metadata"_s))) != firstTrack);

    f_->model->setVolume(0.5);
    QTRY_COMPARE(listener_.changes.size(), 4);
    QCOMPARE(listener_.changes.at(3), (QVariantMap{{u"Volume"_s, 0.5}}));
}

void TestMprisService::seekedOnJumpsOnly()
{
    apply(Setup::filePlaying);
    // The test's file starts at 10 s, as if it had jumped there.
    QTRY_COMPARE(listener_.seeks, (QList<qlonglong>{10'000'000}));
    listener_.seeks.clear();
    // Steps of a quarter second count as playing on and must add nothing to the list.
    tickAt(10.25);
    tickAt(10.5);

    command(u"Seek"_s, {5'000'000LL});
    // 10.5 + 5 = 15.5. The tick reports the arrival there, and the request and the arrival
    // together give one signal.
    tickAt(15.5);
    QTRY_COMPARE(listener_.seeks, (QList<qlonglong>{15'500'000}));

    // A jump made in the window (keyboard, control bar) is told too; playing on is not.
    f_->model->skip(-8);
    // 15.5 - 8 = 7.5 is the jump; the step to 7.75 after it is playback again.
    tickAt(7.5);
    tickAt(7.75);
    QTRY_COMPARE(listener_.seeks, (QList<qlonglong>{15'500'000, 7'500'000}));

    // Paused, any move of the position is a jump.
    f_->model->togglePlayback();
    tickAt(9);
    QTRY_COMPARE(listener_.seeks.size(), 3);

    // A new file starts at its beginning: no jump.
    f_->model->play(QUrl::fromLocalFile(u"/media/other.mp4"_s), u"other.mp4"_s, false);
    // From 9 s back to 0 would be a jump within one file, but here the track has changed as well.
    tickAt(0);
    tickAt(0.25);
    QTest::qWait(50);
    QCOMPARE(listener_.seeks.size(), 3);
}

void TestMprisService::silentWithoutBusOrName()
{
    // The name is this test's service's already: a second player stays off the bus.
    MprisService second(f_->model.get(), bus_.connect(u"second"_s));
    QVERIFY(!second.isRegistered());
    // The answer still comes from service_, so the failed second registration did not disturb the
    // first.
    QCOMPARE(property(u"PlaybackStatus"_s).toString(), u"Stopped"_s);

    // A name that was never connected gives a QDBusConnection without a bus, which the service has
    // to accept.
    MprisService withoutBus(f_->model.get(), QDBusConnection(u"never connected"_s));
    QVERIFY(!withoutBus.isRegistered());
    // The three services watch this same model, so its changes also reach the two that have no
    // place on the bus.
    apply(Setup::filePlaying);
    QCOMPARE(f_->model->isPlaying(), true);
}

QTEST_GUILESS_MAIN(TestMprisService)

#include "tst_mprisservice.moc"
