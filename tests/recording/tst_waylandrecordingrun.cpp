#include "capturegeometry.h"
#include "playerrecordingcontroller.h"
#include "playersurfaceregistry.h"
#include "quickitems.h"
#include "recordedfile.h"
#include "recordingindicatorpanel.h"
#include "splittoneplayer.h"

#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A program the test runs beside itself; it is ended (SIGTERM, then SIGKILL) when the object goes,
// and by the kernel should the test die first.
class Helper {
public:
    // Starts `arguments`; with `readsLine`, the first line the program writes to its output goes to
    // firstLine() (Xvfb's display number).
    Helper(std::vector<std::string> arguments, bool readsLine)
    {
        int output[2] = {-1, -1};
        if (readsLine && pipe(output) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (readsLine) {
                dup2(output[1], STDOUT_FILENO);
                close(output[0]);
            }
            std::vector<char *> argv;
            for (std::string &argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (!readsLine)
            return;
        close(output[1]);
        char c = 0;
        while (read(output[0], &c, 1) == 1 && c != '\n')
            firstLine_ += c;
        close(output[0]);
    }
    ~Helper()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;

    bool isRunning() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    const std::string &firstLine() const { return firstLine_; }

private:
    pid_t pid_ = -1;
    std::string firstLine_;
};

// A Wayland desktop of the test's own: weston on its X11 backend, whose window (and the keyboard
// and pointer seat it brings, which Qt's text input needs) is on an Xvfb screen of its own. The
// environment then points Qt at weston's socket, with no X display at all.
class WaylandSession {
public:
    WaylandSession()
    {
        xvfb_ = std::make_unique<Helper>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                                                  "1280x800x24", "-nolisten", "tcp"},
                                         true);
        if (xvfb_->firstLine().empty())
            return;
        const std::string display = ":" + xvfb_->firstLine();
        const std::string socket = "tavrin-test-" + std::to_string(getpid());
        const char *runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime)
            return;
        const std::string socketPath = std::string(runtime) + "/" + socket;
        setenv("DISPLAY", display.c_str(), 1);
        weston_ = std::make_unique<Helper>(std::vector<std::string>{"weston", "--backend=x11-backend.so",
                                                                    "--socket=" + socket, "--width=1200",
                                                                    "--height=760", "--no-config",
                                                                    // never locks its screen
                                                                    "--idle-time=0"},
                                           false);
        for (int i = 0; i < 100 && !isReady_; ++i) {
            struct stat status = {};
            isReady_ = stat(socketPath.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
            if (!isReady_)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        unsetenv("DISPLAY");
        setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "wayland", 1);
    }

    bool isReady() const { return isReady_ && weston_->isRunning(); }

private:
    std::unique_ptr<Helper> xvfb_;
    std::unique_ptr<Helper> weston_;
    bool isReady_ = false;
};

} // namespace

// Recordings in the running player on a Wayland desktop (weston), where no window system hands
// out the player's pictures: a generated video (splittoneplayer.h: red on the left, blue over green
// on the right, with a 440 Hz tone) plays with its sound on the test's PulseAudio null sink; each recording
// goes through the real save dialog, runs a few seconds, is stopped with the indicator's "Stop Recording"
// button and is read back with ffprobe and ffmpeg.
class TestWaylandRecordingRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void recordsThePlayerArea_data();
    void recordsThePlayerArea();

private:
    QTemporaryDir dir_;
    std::unique_ptr<InProcessPlayer> player_;
    QQuickWindow *window_ = nullptr;
};

void TestWaylandRecordingRun::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), u"wayland"_s);
    openSplitTonePlayer(player_, dir_);
    window_ = player_ ? player_->window : nullptr;
}

void TestWaylandRecordingRun::cleanupTestCase()
{
    player_.reset();
}

void TestWaylandRecordingRun::recordsThePlayerArea_data()
{
    QTest::addColumn<PlayerRecordingQuality>("quality");
    QTest::addColumn<bool>("paused");
    QTest::newRow("normal") << PlayerRecordingQuality::normal << false;
    QTest::newRow("hd") << PlayerRecordingQuality::hd << false;
    // The window renders no new frame: its last one fills the whole recording.
    QTest::newRow("normal, paused") << PlayerRecordingQuality::normal << true;
}

void TestWaylandRecordingRun::recordsThePlayerArea()
{
    QFETCH(PlayerRecordingQuality, quality);
    QFETCH(bool, paused);
    PlayerRecordingController *recorder = player_->content->recorder();
    if (paused != !player_->model->isPlaying()) {
        player_->model->togglePlayback();
        QTRY_COMPARE(player_->model->isPlaying(), !paused);
        QTest::qWait(500); // the window's last frames
    }
    window_->requestActivate();
    QTRY_VERIFY(QGuiApplication::focusWindow() == window_);
    PlayerRecordingSurface *surface = PlayerSurfaceRegistry::shared().surface();
    QVERIFY(surface);
    const QRectF area = surface->recordingView()->mapRectToScene(surface->recordingRectInView());
    const QSize expectedSize = outputDimensions(area.size(), window_->devicePixelRatio(), quality);

    const QString fileTag = QString::fromLatin1(QTest::currentDataTag()).replace(u", "_s, u"-"_s);
    const QString path = dir_.filePath(fileTag + u".mp4"_s);
    QString seen;
    answerNextSaveDialog(this, path, &seen);
    recorder->startRecording(quality);
    QTRY_COMPARE_WITH_TIMEOUT(recorder->state(), PlayerRecordingState::recording, 15000);
    QVERIFY2(recorder->errorMessage().isNull(), qPrintable(recorder->errorMessage()));
    QVERIFY2(seen.startsWith(u"Save Recording: "_s), qPrintable(seen));
    RecordingIndicatorPanel *panel = recorder->recordingPanel();
    QVERIFY(panel && panel->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(panel->text(), u"REC  00:03"_s, 10000);
    QTest::mouseClick(panel->stopButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(recorder->state(), PlayerRecordingState::idle, 20000);
    QVERIFY2(recorder->errorMessage().isNull(), qPrintable(recorder->errorMessage()));
    QCOMPARE(recorder->lastSavedURL(), QUrl::fromLocalFile(path));

    // The alert says so, all of its text inside its window (Wayland holds a window to its limits).
    QQuickWindow *alert = nullptr;
    QQuickItem *okButton = nullptr;
    QTRY_VERIFY((alert = shownQuickWindow(u"recordingSavedAlert"_s)) &&
                (okButton = itemWithText(alert->contentItem(), u"OK"_s)));
    QTRY_VERIFY2(
        bottomInWindow(okButton) <= alert->height(),
        qPrintable(
            u"the button ends at %1, the window at %2"_s.arg(bottomInWindow(okButton)).arg(alert->height())));
    player_->content->dismissRecordingSaved();

    const RecordedFile file = probeRecording(path);
    QCOMPARE(formatMismatches(file, expectedSize), QString());
    QVERIFY2(file.durationSeconds > 2.7 && file.durationSeconds < 4.5,
             qPrintable(QString::number(file.durationSeconds)));

    // The player's picture, upright, and nothing around it: red on the left, blue over green on the
    // right, to the edges.
    QCOMPARE(splitPictureMismatches(recordedFrame(path, 1.5, file.width, file.height)), QString());

    // The player's own sound, through the system's output, while it plays.
    if (!paused)
        QVERIFY(toneShare(recordedSound(path, file.durationSeconds - 1), 440) > 0.5);
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::printf("SKIP: needs the PulseAudio server of scripts/run-tests (label audio)\n");
        return 0;
    }
    // Made before the application, which connects to it; gone after the application.
    WaylandSession session;
    if (!session.isReady()) {
        std::fprintf(stderr, "FAIL: weston did not start\n");
        return 1;
    }
    prepareGraphics();
    int result = 0;
    {
        QApplication app(argc, argv);
        configureApplication();
        TestWaylandRecordingRun test;
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_waylandrecordingrun.moc"
