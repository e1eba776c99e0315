/*
 * Drives a PlayerRecordingController through starts, stops and failures with fakes for the
 * capture, the save dialog and the clock, while the MP4 file is really written. RecorderFixture
 * wires the fakes into RecorderServices; a test adjusts them first, then starts the recorder,
 * feeds the stream where it needs content and waits in the event loop for the next state. Two
 * clocks are at work: the duration follows the manual scheduler, while delivered pictures carry
 * stamps of the real steady clock. An accepted start goes from idle through preparing to
 * recording, and stopRecording leads through stopping back to idle. The last tests check static
 * helpers and the dialog's folder without the fixture.
 */
#include "capturesamples.h"
#include "fakecaptureservice.h"
#include "fakes.h"
#include "manualscheduler.h"
#include "playerrecordingcontroller.h"
#include "playersurfaceregistry.h"
#include "recordedfile.h"
#include "recordingindicatorpanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A player area at (20, 30) in its window, 640 × 360.
class FakeSurface final : public QQuickItem, public PlayerRecordingSurface {
public:
    // Relative to the item, so the item's own position in the window comes on top. startFailures
    // replaces it with an area too low to record.
    QRectF rect{0, 0, 640, 360};
    QQuickItem *recordingView() const override { return const_cast<FakeSurface *>(this); }
    QRectF recordingRectInView() const override { return rect; }
};

// A recorder whose message the test can preset.
class PresetRecorder final : public PlayerRecordingController {
public:
    using PlayerRecordingController::PlayerRecordingController;
    using PlayerRecordingController::setErrorMessage;
};

// Spans x 200 to 1480 and y 100 to 900, wholly on the "main" display. It does not start at the
// origin, so a crop that ignored the window's position would show up as wrong numbers.
const QRectF windowFrame(200, 100, 1280, 800);

// Members are destroyed in reverse order, so the recorder goes before the window, scheduler,
// chooser and capture it works with. Whatever the recorder is given a pointer to has to be
// declared above it.
struct RecorderFixture {
    PlayerSurfaceRegistry surfaces;
    QTemporaryDir dir;
    FakeCaptureService capture;
    FakeFileChooser chooser;
    ManualScheduler scheduler;
    QQuickWindow window;
    FakeSurface *surface = new FakeSurface;
    bool hasKeyWindow = true;
    std::unique_ptr<PresetRecorder> recorder;
    // Initialised from dir, so it has to stay below it.
    QString path = dir.filePath(u"recording.mp4"_s);

    RecorderFixture()
    {
        surface->setParentItem(window.contentItem());
        surface->setPosition({20, 30});
        surface->setSize({640, 360});
        surfaces.install();
        surfaces.setSurface(surface);
        window.create();
        ShareableContent shown;
        // Another window and another display come first in both lists, so a recorder that simply
        // took the first entry would fail the checks on the stream's filter.
        shown.windows = {{12345, QRectF(0, 0, 300, 200)}, {windowID(), windowFrame}};
        shown.displays = {{u"left"_s, QRectF(-1920, 0, 1920, 1080)}, {u"main"_s, QRectF(0, 0, 1920, 1080)}};
        capture.content = shown;
        chooser.saveAnswer = QUrl::fromLocalFile(path);

        RecorderServices services;
        services.capture = &capture;
        services.chooser = &chooser;
        services.scheduler = &scheduler;
        // Reads the flag when called, so a test can still clear hasKeyWindow after the fixture is
        // built.
        services.keyWindow = [this]() -> QWindow * {
            return hasKeyWindow ? &window : nullptr;
        };
        // A fixed time makes the proposed file name predictable down to the second.
        services.currentDateTime = [] {
            return QDateTime(QDate(2025, 3, 7), QTime(18, 42, 5));
        };
        // The elapsed time and the scheduled ticks share one clock, so the duration moves only
        // when a test calls advanceBy, however long the test really takes.
        services.elapsedClock = [this] {
            return scheduler.now();
        };
        services.videosFolder = [] {
            return u"/home/user/Videos"_s;
        };
        recorder = std::make_unique<PresetRecorder>(services);
    }

    std::uint32_t windowID() const { return static_cast<std::uint32_t>(window.winId()); }

    // Also works for PlayerRecordingState::idle after an accepted dialog: startRecording has
    // already moved on to preparing when it returns, so the wait ends at the return to idle and
    // not at once.
    bool startAndWaitFor(PlayerRecordingState state,
                         PlayerRecordingQuality quality = PlayerRecordingQuality::normal)
    {
        recorder->startRecording(quality);
        return QTest::qWaitFor([&] { return recorder->state() == state; }, 5000);
    }

    // A second of pictures and sound through the stream, as the capture would give them.
    void deliverOneSecond()
    {
        // Needs a running recording, as capture.stream is used unchecked. The stamps count from
        // now on the steady clock, not on the fixture's scheduler.
        const auto start = std::chrono::steady_clock::now().time_since_epoch();
        for (int i = 0; i < 30; ++i) {
            // 30 pictures, 33,333,333 ns apart, give the second; the last is stamped about 967 ms
            // after the first.
            capture.stream->deliver(
                splitPicture(QSize(640, 360), Qt::red, Qt::blue, start + i * 33'333'333ns));
            // Two blocks go with each picture. Their position runs on without a gap across
            // pictures: for i = 1 and block = 1 it is (1 * 2 + 1) * 960 = 2880.
            for (int block = 0; block < 2; ++block)
                capture.stream->deliver(
                    toneBlock(440, start + i * 33'333'333ns + block * 16ms, (i * 2 + block) * 960));
            // Keeps the delivery close to real time, so the stamps do not run far ahead of the
            // clock they were taken from.
            std::this_thread::sleep_for(33ms);
        }
    }
};

} // namespace

// The recorder on a capture service, dialog and clock of the test's, with the real MP4 writer.
class TestPlayerRecordingController : public QObject {
    Q_OBJECT

private slots:
    void refusedBeforeTheDialog_data();
    void refusedBeforeTheDialog();
    void cancelledDialogChangesNothing();
    void recordsTheCroppedPlayerArea();
    void startFailures_data();
    void startFailures();
    void stopBeforeTheFirstPicture();
    void streamStoppedBySystemKeepsTheFile();
    void fullDiskEndsTheRecordingWithItsError();
    void permissionFailureWords_data();
    void permissionFailureWords();
    void durationText_data();
    void durationText();
    void panelPlacement();
    void saveDialogOpensInVideosOrHome();
};

// Each row takes away exactly one of the three conditions for a start, so the message can only
// come from that one.
void TestPlayerRecordingController::refusedBeforeTheDialog_data()
{
    QTest::addColumn<bool>("granted");
    QTest::addColumn<bool>("hasKeyWindow");
    QTest::addColumn<bool>("hasSurface");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("requiresPermission");
    const QString missing = u"The X server of this session has no Composite extension."_s;
    QTest::newRow("capture not possible here")
        << false << true << true << PlayerRecordingController::permissionMessage(missing) << true;
    QTest::newRow("no key window") << true << false << true
                                   << PlayerRecordingController::surfaceUnavailableMessage << false;
    QTest::newRow("no player surface")
        << true << true << false << PlayerRecordingController::surfaceUnavailableMessage << false;
}

void TestPlayerRecordingController::refusedBeforeTheDialog()
{
    QFETCH(bool, granted);
    QFETCH(bool, hasKeyWindow);
    QFETCH(bool, hasSurface);
    QFETCH(QString, message);
    QFETCH(bool, requiresPermission);
    RecorderFixture f;
    // The reason goes in beside the refusal, and permissionMessage(missing) in the row expects it
    // to be worked into the message.
    f.capture.access = {granted,
                        granted ? QString() : u"The X server of this session has no Composite extension."_s};
    f.hasKeyWindow = hasKeyWindow;
    if (!hasSurface)
        f.surfaces.setSurface(nullptr);

    // No wait follows: the refusal has to be complete when startRecording returns.
    f.recorder->startRecording(PlayerRecordingQuality::hd);
    QCOMPARE(f.recorder->errorMessage(), message);
    QCOMPARE(f.recorder->requiresScreenRecordingPermission(), requiresPermission);
    QCOMPARE(f.recorder->state(), PlayerRecordingState::idle);
    QVERIFY(f.chooser.saveRequests.isEmpty());
    // Access is requested only when it is not there yet; with access granted the recorder goes on
    // without asking.
    QCOMPARE(f.capture.accessRequests, granted ? 0 : 1);
}

void TestPlayerRecordingController::cancelledDialogChangesNothing()
{
    RecorderFixture f;
    // An empty answer stands for the user cancelling the dialog.
    f.chooser.saveAnswer.reset();
    f.recorder->setErrorMessage(u"An earlier failure."_s);
    // Created before the start, so it would also catch a short trip to preparing and back, which a
    // look at the final state would miss.
    QSignalSpy states(f.recorder.get(), &PlayerRecordingController::stateChanged);

    f.recorder->startRecording(PlayerRecordingQuality::hd);
    QCOMPARE(f.chooser.saveRequests.size(), 1);
    const FileSaveRequest request = f.chooser.saveRequests.first();
    QCOMPARE(request.title, u"Save Recording"_s);
    // The fixture's 18:42:05 appears with dashes, since colons are not allowed in file names on
    // every system. The word before "Recording" follows the chosen quality.
    QCOMPARE(request.proposedName, u"Tavrin HD Recording 2025-03-07 18-42-05.mp4"_s);
    QCOMPARE(request.extensions, QStringList{u"mp4"_s});
    QCOMPARE(request.initialFolder, u"/home/user/Videos"_s);
    QCOMPARE(states.count(), 0);
    // The old message survives a cancel; it is cleared only once a start is accepted, as
    // recordsTheCroppedPlayerArea checks.
    QCOMPARE(f.recorder->errorMessage(), u"An earlier failure."_s);
    QVERIFY(!f.recorder->requiresScreenRecordingPermission());
    // The sound server was connected ahead for the recording that did not come.
    QCOMPARE(f.capture.warmUps, 1);
    // Each warm-up needs its cool-down, also when no stream was ever made.
    QCOMPARE(f.capture.coolDowns, 1);
}

void TestPlayerRecordingController::recordsTheCroppedPlayerArea()
{
    RecorderFixture f;
    f.recorder->setErrorMessage(u"An earlier failure."_s);
    f.recorder->startRecording(PlayerRecordingQuality::normal);
    // Preparing is set before startRecording returns; the stream itself comes up later, through
    // the event loop.
    QCOMPARE(f.recorder->state(), PlayerRecordingState::preparing);
    QVERIFY(f.recorder->errorMessage().isNull());
    QVERIFY(QTest::qWaitFor([&] { return f.recorder->state() == PlayerRecordingState::recording; }, 5000));

    // Only the player's window, on the display that shows it, cropped to the player area.
    FakeCaptureStream *stream = f.capture.stream;
    QVERIFY(stream && stream->isRunning);
    QCOMPARE(stream->filter.display.name, u"main"_s);
    QCOMPARE(stream->filter.windows.size(), 1);
    // Matched by window ID: the other listed window, 12345, must not get into the recording.
    QCOMPARE(stream->filter.windows.first().windowID, f.windowID());
    const CaptureStreamConfiguration &c = stream->configuration;
    // The window's corner plus the surface's position in it: 200 + 20 = 220 and 100 + 30 = 130.
    // The size is that of the recorded rectangle, not of the window.
    QCOMPARE(c.sourceRect, QRectF(220, 130, 640, 360));
    QCOMPARE(c.outputSize, QSize(640, 360));
    // One thirtieth of a second, so at most 30 pictures a second.
    QCOMPARE(c.minimumFrameInterval, std::chrono::nanoseconds(33'333'333));
    QCOMPARE(c.queueDepth, 6);
    // The player's sound comes from this very process, so excluding the process's audio would
    // leave the recording silent.
    QVERIFY(!c.showsCursor && c.capturesAudio && !c.excludesCurrentProcessAudio);
    QCOMPARE(c.audioSampleRate, 48000);
    QCOMPARE(c.audioChannelCount, 2);

    // The indicator counts in quarter seconds.
    RecordingIndicatorPanel *panel = f.recorder->recordingPanel();
    QVERIFY(panel && panel->isVisible());
    QCOMPARE(panel->text(), u"REC  00:00"_s);
    // One millisecond short of the first tick, so the duration has not moved yet.
    f.scheduler.advanceBy(249ms);
    QCOMPARE(f.recorder->duration(), 0.0);
    f.scheduler.advanceBy(1ms);
    QCOMPARE(f.recorder->duration(), 0.25);
    f.scheduler.advanceBy(1s);
    // The duration is 1.25 s by now, and the text shows whole seconds only.
    QCOMPARE(panel->text(), u"REC  00:01"_s);

    f.deliverOneSecond();
    f.recorder->stopRecording();
    QCOMPARE(f.recorder->state(), PlayerRecordingState::stopping);
    // Stopping still counts as recording, because the file is not finished yet, although the panel
    // is already gone.
    QVERIFY(f.recorder->isRecording());
    QVERIFY(!f.recorder->recordingPanel());
    // The indicator's tick must be cancelled with the stop; one left pending would go on changing
    // the duration.
    QCOMPARE(f.scheduler.pendingCount(), 0);
    f.recorder->stopRecording(); // a second stop while stopping does nothing
    QCOMPARE(f.recorder->state(), PlayerRecordingState::stopping);

    QVERIFY(QTest::qWaitFor([&] { return f.recorder->state() == PlayerRecordingState::idle; }, 10000));
    QVERIFY(f.recorder->errorMessage().isNull());
    QCOMPARE(f.recorder->lastSavedURL(), QUrl::fromLocalFile(f.path));
    // 249 ms + 1 ms + 1 s on the manual clock. The real second spent in deliverOneSecond does not
    // count.
    QCOMPARE(f.recorder->duration(), 1.25); // kept after the stop
    const RecordedFile file = probeRecording(f.path);
    QVERIFY(file.isReadable);
    QCOMPARE(QSize(file.width, file.height), QSize(640, 360));
}

// Each row breaks one step of a start that has already passed the dialog. Texts that speak of a
// permission are replaced by the blocked message and set requiresPermission; other texts reach the
// user unchanged.
void TestPlayerRecordingController::startFailures_data()
{
    QTest::addColumn<std::variant<ShareableContent, QString>>("content");
    QTest::addColumn<QRectF>("areaInView");
    QTest::addColumn<QString>("addOutputError");
    QTest::addColumn<QString>("startError");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("requiresPermission");
    const QRectF whole(0, 0, 640, 360);
    const QString blocked = PlayerRecordingController::blockedPermissionMessage;
    ShareableContent onlyOthers;
    // Has the same frame as the player's window but another ID, so a match by geometry instead of
    // ID would wrongly succeed.
    onlyOthers.windows = {{12345, windowFrame}};
    onlyOthers.displays = {{u"main"_s, QRectF(0, 0, 1920, 1080)}};
    QTest::newRow("the content cannot be listed")
        << std::variant<ShareableContent, QString>(u"The X connection broke."_s) << whole << QString()
        << QString() << u"The X connection broke."_s << false;
    QTest::newRow("listing declined") << std::variant<ShareableContent, QString>(u"Capture was Declined."_s)
                                      << whole << QString() << QString() << blocked << true;
    QTest::newRow("window not listed")
        << std::variant<ShareableContent, QString>(onlyOthers) << whole << QString() << QString()
        << description(RecorderError::playerWindowNotFound) << false;
    // The full width with a height of 8 shows that one side being too small is enough.
    QTest::newRow("area of 8 points")
        << std::variant<ShareableContent, QString>() << QRectF(0, 0, 640, 8) << QString() << QString()
        << description(RecorderError::invalidCaptureArea) << false;
    QTest::newRow("output refused") << std::variant<ShareableContent, QString>() << whole
                                    << u"No audio output."_s << QString() << u"No audio output."_s << false;
    QTest::newRow("start refused for permission")
        << std::variant<ShareableContent, QString>() << whole << QString()
        << u"PERMISSION denied by the portal"_s << blocked << true;
}

void TestPlayerRecordingController::startFailures()
{
    QFETCH(QString, addOutputError);
    QFETCH(QString, startError);
    QFETCH(QRectF, areaInView);
    QFETCH(QString, message);
    QFETCH(bool, requiresPermission);
    using Content = std::variant<ShareableContent, QString>;
    // The alias is needed because the comma inside the template arguments would split the macro's
    // arguments.
    QFETCH(Content, content);
    RecorderFixture f;
    // A default-made variant holds a ShareableContent without windows. Such rows keep the
    // fixture's content, so listing succeeds and the failure comes from a later step.
    if (!std::holds_alternative<ShareableContent>(content) ||
        !std::get<ShareableContent>(content).windows.isEmpty())
        f.capture.content = content;
    if (!addOutputError.isEmpty())
        f.capture.addOutputError = addOutputError;
    if (!startError.isEmpty())
        f.capture.startError = startError;
    f.surface->rect = areaInView;
    // The dialog had the user agree to replace this file.
    QFile earlier(f.path);
    // The file exists before the start, so the check below proves that a failed start removes it
    // and does not merely fail to create one.
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.close();

    QVERIFY(f.startAndWaitFor(PlayerRecordingState::idle));
    QCOMPARE(f.recorder->errorMessage(), message);
    QCOMPARE(f.recorder->requiresScreenRecordingPermission(), requiresPermission);
    QVERIFY(!QFile::exists(f.path));
    QVERIFY(!f.recorder->recordingPanel());
    // A failed start has to let go of the warmed-up sound connection exactly once, whichever step
    // failed.
    QCOMPARE(f.capture.coolDowns, 1);
}

// A recording without pictures has nothing worth keeping: it ends with the error for missing
// frames, no saved URL and no file left behind.
void TestPlayerRecordingController::stopBeforeTheFirstPicture()
{
    RecorderFixture f;
    QVERIFY(f.startAndWaitFor(PlayerRecordingState::recording));
    f.recorder->stopRecording();
    QVERIFY(QTest::qWaitFor([&] { return f.recorder->state() == PlayerRecordingState::idle; }, 5000));
    QCOMPARE(f.recorder->errorMessage(), u"No video frames were captured."_s);
    QVERIFY(f.recorder->lastSavedURL().isEmpty());
    QVERIFY(!QFile::exists(f.path));
}

void TestPlayerRecordingController::streamStoppedBySystemKeepsTheFile()
{
    RecorderFixture f;
    QVERIFY(f.startAndWaitFor(PlayerRecordingState::recording));
    f.deliverOneSecond();
    // Calls the delegate directly, as the capture would when it ends the stream by itself.
    f.capture.stream->delegate->streamDidStopWithError(u"The player's window is gone."_s);
    // Idle and the error may come before the file is finished, which is why the saved URL gets its
    // own wait below.
    QVERIFY(QTest::qWaitFor([&] { return f.recorder->state() == PlayerRecordingState::idle; }, 5000));
    QCOMPARE(f.recorder->errorMessage(), u"The player's window is gone."_s);
    QVERIFY(!f.recorder->recordingPanel());
    // What was recorded until then is finished and kept.
    QVERIFY(QTest::qWaitFor([&] { return !f.recorder->lastSavedURL().isEmpty(); }, 10000));
    QVERIFY(probeRecording(f.path).isReadable);
}

void TestPlayerRecordingController::fullDiskEndsTheRecordingWithItsError()
{
    RecorderFixture f;
    const QString mountPoint = f.dir.filePath(u"small-disk"_s);
    if (!mountSmallDisk(mountPoint, u"1m"_s))
        QSKIP("Mounting a small file system is not allowed here; the full-disk case needs it.");
    // Declared after f, so it runs first on leaving: the disk is unmounted before f.dir removes
    // its folder.
    const auto unmount = qScopeGuard([&] { unmountSmallDisk(mountPoint); });
    // The constructor has already given the chooser the old path, so both have to be changed.
    f.path = mountPoint + u"/full.mp4"_s;
    f.chooser.saveAnswer = QUrl::fromLocalFile(f.path);
    QVERIFY(f.startAndWaitFor(PlayerRecordingState::recording));

    // The recording ends by itself once the disk is full, and says why.
    const auto start = std::chrono::steady_clock::now();
    // Gives up after 600 frames, about 20 s, so a recorder that never notices the full disk fails
    // the test instead of hanging it. Noise compresses badly and fills the small disk quickly.
    for (int frame = 0; frame < 30 * 20 && f.recorder->state() == PlayerRecordingState::recording; ++frame) {
        // Measured from the start and not from the previous frame, so slow frames do not add up to
        // a drift.
        std::this_thread::sleep_until(start + frame * 33ms);
        if (f.capture.stream)
            f.capture.stream->deliver(
                noisePicture(QSize(640, 360), frame, start.time_since_epoch() + frame * 33ms));
        // This loop does not return to the event loop, so events for the recorder have to be
        // processed here, or its state could stay at recording.
        QCoreApplication::processEvents();
    }
    QVERIFY(QTest::qWaitFor([&] { return f.recorder->state() == PlayerRecordingState::idle; }, 10000));
    QVERIFY2(f.recorder->errorMessage().contains(u"No space left on device"_s),
             qPrintable(f.recorder->errorMessage()));
    QVERIFY(!f.recorder->requiresScreenRecordingPermission());
    // A recording cut short is not announced as saved, yet what was written stays on the disk and
    // can be read.
    QVERIFY(f.recorder->lastSavedURL().isEmpty());
    QVERIFY(!f.recorder->recordingPanel());
    QVERIFY(probeRecording(f.path).isReadable);
}

void TestPlayerRecordingController::permissionFailureWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isPermission");
    QTest::newRow("declined, any case") << u"The user DECLINED"_s << true;
    // The word is searched for as a part of the text and without regard to case, so "Permissions"
    // counts too.
    QTest::newRow("permission inside a word") << u"Permissions are missing"_s << true;
    QTest::newRow("other failure") << u"Connection refused"_s << false;
}

void TestPlayerRecordingController::permissionFailureWords()
{
    QFETCH(QString, text);
    QFETCH(bool, isPermission);
    QCOMPARE(PlayerRecordingController::isPermissionFailure(text), isPermission);
}

void TestPlayerRecordingController::durationText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << u"00:00"_s;
    QTest::newRow("0.9 drops the fraction") << 0.9 << u"00:00"_s;
    // Cut and not rounded: rounding would show 01:00 a moment too early.
    QTest::newRow("59.99") << 59.99 << u"00:59"_s;
    QTest::newRow("60") << 60.0 << u"01:00"_s;
    QTest::newRow("3599") << 3599.0 << u"59:59"_s;
    QTest::newRow("an hour is 60 minutes") << 3600.0 << u"60:00"_s;
    // 6000 / 60 = 100, so the minutes grow to three digits instead of wrapping or turning into
    // hours.
    QTest::newRow("6000") << 6000.0 << u"100:00"_s;
}

void TestPlayerRecordingController::durationText()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(formatDuration(seconds), text);
}

// For the first area x is 0 + 1440 - 18 - 210 = 1212 and y is 25 + 18 = 43. The second starts at x
// = 1920, so the area's own origin has to be added: 1920 + 1280 - 18 - 210 = 2972.
void TestPlayerRecordingController::panelPlacement()
{
    // 18 points in from the top-right corner of the available area, whatever the panels around it.
    QCOMPARE(RecordingIndicatorPanel::placement(QRect(0, 25, 1440, 875), QSize(210, 48)), QPoint(1212, 43));
    QCOMPARE(RecordingIndicatorPanel::placement(QRect(1920, 0, 1280, 1024), QSize(210, 48)),
             QPoint(2972, 18));
}

void TestPlayerRecordingController::saveDialogOpensInVideosOrHome()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // The desktop's user folder settings live below this folder, and those of the real user could
    // name another Videos folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u".config"_s)));
    FakeCaptureService capture;
    const RecorderServices services = RecorderServices::system(capture);
    // Without a Videos folder the dialog opens at home, not in the folder the player started from.
    const QString withoutVideos = services.videosFolder();
    QVERIFY(QDir().mkdir(home.filePath(u"Videos"_s)));
    // The same services object is asked again, so the folder has to be looked up at each call and
    // not once at the start.
    const QString withVideos = services.videosFolder();
    // Restored before the comparisons, because a failing QCOMPARE leaves the function at once.
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    QCOMPARE(withoutVideos, home.path());
    QCOMPARE(withVideos, home.filePath(u"Videos"_s));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestPlayerRecordingController test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerrecordingcontroller.moc"
