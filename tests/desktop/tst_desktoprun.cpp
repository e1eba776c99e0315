// The built player on the desktop, as a media widget and the screensaver meet it: started with a
// generated file on a bus of the test's own with a stand-in screensaver, driven over MPRIS and from
// its window, and opened a second time from outside.

#include "busdoubles.h"
#include "runningplayer.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// Runs one player process through a chain of checks from outside: property reads and commands go
// over the private bus, listener_ gathers the signals that come back, and the window title, the
// picture and the screensaver's held grants show whether the player did what it announced. Qt Test
// calls the slots in their declared order, and they share player_, so each one up to the closing
// of the window starts where the one before stopped: playing, stopped, playing again by the space
// key, then the second clip. Reordering them breaks their starting states. The last slot starts a
// player of its own.
class TestDesktopRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void theBusSeesThePlayingFile();
    void pauseSeekAndStopFromTheBus();
    void spaceInTheWindowShowsOnTheBus();
    void aSecondLaunchHandsItsFileOver();
    void closingTheWindowGivesTheScreenBack();
    void withoutABusThePlayerRunsSilently();

private:
    // MPRIS counts in microseconds, so a Position of 5'000'000 reads as 5.0 here.
    double positionSeconds() { return double(mpris_->player(u"Position"_s).toLongLong()) / 1e6; }

    QTemporaryDir directory_;
    QString clip_;
    PrivateBus bus_;
    // QDBusConnection has no default constructor; the member holds this placeholder until
    // initTestCase() assigns the real connection.
    QDBusConnection desktop_{QString()};
    StandInScreenSaver screenSaver_;
    MprisListener listener_;
    std::unique_ptr<MprisClient> mpris_;
    // Declared last and so destroyed first, while the bus and the folder with its clip still
    // exist.
    RunningPlayer player_;
};

void TestDesktopRun::initTestCase()
{
    QVERIFY(directory_.isValid());
    clip_ = directory_.filePath(u"clip.mp4"_s);
    QVERIFY(makeClip(clip_, QSize(640, 360)));

    QVERIFY(bus_.start());
    desktop_ = bus_.connect(u"desktop"_s);
    QVERIFY(desktop_.registerObject(u"/org/freedesktop/ScreenSaver"_s, &screenSaver_,
                                    QDBusConnection::ExportAllSlots));
    // The name is taken after the object is in place, so whoever sees the name also finds the
    // object behind it.
    QVERIFY(desktop_.registerService(u"org.freedesktop.ScreenSaver"_s));
    mpris_ = std::make_unique<MprisClient>(bus_.connect(u"client"_s));
    QVERIFY(mpris_->connection().connect(mprisService, mprisPath, u"org.freedesktop.DBus.Properties"_s,
                                         u"PropertiesChanged"_s, &listener_,
                                         SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    QVERIFY(mpris_->connection().connect(mprisService, mprisPath, mprisPlayer, u"Seeked"_s, &listener_,
                                         SLOT(seeked(qlonglong))));

    // Started last: the screensaver already has its name and both subscriptions are made, so the
    // player's first request and signals have someone to receive them.
    QVERIFY(player_.start(QStringLiteral(TAVRIN_PLAYER_EXECUTABLE), {clip_}, bus_.address()));
}

void TestDesktopRun::cleanupTestCase()
{
    // Runs after a failed check too, when the process may not have been closed by its own test.
    player_.stop();
}

void TestDesktopRun::theBusSeesThePlayingFile()
{
    // Ten seconds, since the process must first start, join the bus and open the clip.
    QTRY_COMPARE_WITH_TIMEOUT(mpris_->player(u"PlaybackStatus"_s).toString(), u"Playing"_s, 10000);
    QVariantMap metadata;
    // The length may come later than the status. Assigning inside the condition keeps the map of
    // the last poll, so the checks below look at the very map that had the length.
    QTRY_VERIFY_WITH_TIMEOUT((metadata = asMap(mpris_->player(u"Metadata"_s))).contains(u"mpris:length"_s),
                             10000);
    QCOMPARE(metadata.value(u"xesam:title"_s).toString(), u"clip.mp4"_s);
    // The clip runs 30 s, give or take less than 0.1 s: 29'950'000 passes, 29'900'000 does not.
    QVERIFY2(std::abs(metadata.value(u"mpris:length"_s).toLongLong() - 30'000'000) < 100'000,
             qPrintable(metadata.value(u"mpris:length"_s).toString()));

    // The widget finds the player's entry (its name and icon) by this name, and calls it the same.
    const QString entry = mpris_->root(u"DesktopEntry"_s).toString();
    const QString entryFile = QStringLiteral(TAVRIN_DATA_DIR) + u'/' + entry + u".desktop"_s;
    QVERIFY2(QFile::exists(entryFile), qPrintable(entryFile));
    QCOMPARE(mpris_->root(u"Identity"_s).toString(), desktopEntryValue(entryFile, u"Name"_s));

    // A video plays: the screen stays awake.
    QTRY_COMPARE_WITH_TIMEOUT(screenSaver_.held.size(), 1, 5000);
}

void TestDesktopRun::pauseSeekAndStopFromTheBus()
{
    mpris_->command(u"Pause"_s);
    // Taken from what the listener was told, not by asking, so this also proves that the change
    // was announced.
    QTRY_COMPARE_WITH_TIMEOUT(listener_.last(u"PlaybackStatus"_s).toString(), u"Paused"_s, 5000);
    QVERIFY(waitUntil([this] { return !player_.pictureMoves(); }, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(screenSaver_.held.isEmpty(), 5000);

    // Read while paused, so playback adds nothing between this and the seek. Paused at 2.4 s, the
    // goal is 7.4 s, with less than 0.3 s of tolerance either way.
    const double before = positionSeconds();
    listener_.seeks.clear();
    // Seek is relative and takes 64 bits; without the LL the argument would be a 32-bit int.
    mpris_->command(u"Seek"_s, {5'000'000LL});
    QTRY_VERIFY_WITH_TIMEOUT(!listener_.seeks.isEmpty(), 5000);
    QVERIFY2(std::abs(double(listener_.seeks.constLast()) / 1e6 - (before + 5)) < 0.3,
             qPrintable(u"from %1 to %2"_s.arg(before).arg(double(listener_.seeks.constLast()) / 1e6)));
    QVERIFY(std::abs(positionSeconds() - (before + 5)) < 0.3);

    mpris_->command(u"Play"_s);
    QTRY_COMPARE_WITH_TIMEOUT(listener_.last(u"PlaybackStatus"_s).toString(), u"Playing"_s, 5000);
    QVERIFY(waitUntil([this] { return player_.pictureMoves(); }, 5000));
    // Exactly one: the grant from before the pause is gone, and playing again took a single new
    // one.
    QTRY_COMPARE_WITH_TIMEOUT(screenSaver_.held.size(), 1, 5000);

    mpris_->command(u"Stop"_s);
    QTRY_COMPARE_WITH_TIMEOUT(listener_.last(u"PlaybackStatus"_s).toString(), u"Stopped"_s, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(player_.windowTitle(), u"No Media Selected"_s, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(screenSaver_.held.isEmpty(), 5000);
}

void TestDesktopRun::spaceInTheWindowShowsOnTheBus()
{
    // Waits until the focus has really moved, as the key press below names no window and goes to
    // whichever has the focus.
    xdotool({u"windowfocus"_s, u"--sync"_s, player_.windowId()});
    xdotool({u"key"_s, u"space"_s});
    // The test before ended on Stopped, so Playing can only come from the key.
    QTRY_COMPARE_WITH_TIMEOUT(listener_.last(u"PlaybackStatus"_s).toString(), u"Playing"_s, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(player_.windowTitle(), u"clip.mp4"_s, 5000);
}

void TestDesktopRun::aSecondLaunchHandsItsFileOver()
{
    const QString second = directory_.filePath(u"second clip.mp4"_s);
    QVERIFY(QFile::copy(clip_, second));

    // Started from another folder with a relative name, as a file manager might.
    QProcess launch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus_.address());
    launch.setProcessEnvironment(environment);
    launch.setWorkingDirectory(directory_.path());
    launch.start(QStringLiteral(TAVRIN_PLAYER_EXECUTABLE), {u"second clip.mp4"_s});
    QVERIFY(launch.waitForFinished(20000));
    QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launch.exitCode(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(player_.windowTitle(), u"second clip.mp4"_s, 5000);
    // Other programs are given the address as a URI, its space escaped.
    QTRY_COMPARE_WITH_TIMEOUT(asMap(mpris_->player(u"Metadata"_s)).value(u"xesam:url"_s).toString(),
                              QUrl::fromLocalFile(second).toString(QUrl::FullyEncoded), 5000);
    QCOMPARE(player_.process().state(), QProcess::Running);
}

void TestDesktopRun::closingTheWindowGivesTheScreenBack()
{
    // Without a grant to begin with, the empty list at the end would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(screenSaver_.held.size(), 1, 5000);
    askWindowToClose(player_.windowId());
    QVERIFY(player_.process().waitForFinished(10000));
    QCOMPARE(player_.process().exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(screenSaver_.held.isEmpty(), 5000);
}

void TestDesktopRun::withoutABusThePlayerRunsSilently()
{
    RunningPlayer alone;
    // Keeps the error output apart for the check at the end; the mode counts from the next start,
    // so it is set first.
    alone.process().setProcessChannelMode(QProcess::SeparateChannels);
    // No socket exists at this path, so connecting fails. Leaving the address out instead could
    // lead the player to the real session bus.
    QVERIFY(alone.start(QStringLiteral(TAVRIN_PLAYER_EXECUTABLE), {clip_},
                        u"unix:path="_s + directory_.filePath(u"no-bus"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(alone.windowTitle(), u"clip.mp4"_s, 10000);
    QVERIFY(waitUntil([&] { return alone.pictureMoves(); }, 10000));
    askWindowToClose(alone.windowId());
    QVERIFY(alone.process().waitForFinished(10000));
    // Read after the process has ended, so that messages written while closing are included.
    const QString errors = QString::fromLocal8Bit(alone.process().readAllStandardError());
    QVERIFY2(!errors.contains(QRegularExpression(u"d-?bus"_s, QRegularExpression::CaseInsensitiveOption)),
             qPrintable(errors));
}

QTEST_MAIN(TestDesktopRun)

#include "tst_desktoprun.moc"
