/*
 * Checks where text written to standard error ends up once quietLibraryOutput() has run, and how
 * libraryLogPath() follows XDG_STATE_HOME. The redirection tests pass a body to runChild, which
 * forks, so that a redirected stream, an early exit or an abort stays in the child. The parent
 * then compares the pipe's text, the wait status and the log file. Both sides find the same log
 * because init sets the variable before each test and the child inherits it.
 */
#include "terminaloutput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// What a quiet run writes where: the real stream redirection, in a child process whose standard error
// stream is a pipe standing in for the terminal.
class TestTerminalOutput : public QObject {
    Q_OBJECT

private slots:
    void init();
    void libraryLogPath_data();
    void libraryLogPath();
    void libraryOutputGoesToTheLogOfTheRun();
    void aRunningPlayersLogIsAddedTo();
    void aCrashNamesTheLog();
    void anUnwritableLogLeavesOutputOnTheTerminal();

private:
    struct ChildRun {
        QByteArray terminal;
        // The raw waitpid status: read it through WIFEXITED, WEXITSTATUS and the like, not as an
        // exit code.
        int status = 0;
    };
    // Runs `body` in a child process and returns what reached its terminal and how it ended.
    static ChildRun runChild(const std::function<void()> &body);
    static QByteArray readLog();

    // Replaced before each test; destroying the old object removes its folder, so no log carries
    // over.
    std::unique_ptr<QTemporaryDir> state_;
};

TestTerminalOutput::ChildRun TestTerminalOutput::runChild(const std::function<void()> &body)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        qFatal("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[1]);
        // A crashing child leaves no core file behind.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // A body that returns counts as status 0; one that finds a wrong result calls _exit(2)
        // itself, as the parent sees only the status and the output. _exit also keeps the child
        // from running on into the parent's remaining tests.
        body();
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    ChildRun run;
    char buffer[4096];
    ssize_t count = 0;
    // Ends once every write end is closed, hence the parent closing its own first. Reading before
    // waitpid keeps a child that fills the pipe from blocking forever.
    while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        run.terminal.append(buffer, count);
    ::close(pipeEnds[0]);
    ::waitpid(child, &run.status, 0);
    return run;
}

QByteArray TestTerminalOutput::readLog()
{
    QFile log(::libraryLogPath());
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray("(no log)");
}

void TestTerminalOutput::init()
{
    state_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_STATE_HOME", state_->path().toLocal8Bit());
}

void TestTerminalOutput::libraryLogPath_data()
{
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QString>("path");
    const QString home = QDir::homePath();
    QTest::newRow("set") << QByteArray("/var/state/") << "/var/state/tavrin-media-player/output.log";
    QTest::newRow("unset") << QByteArray() << home + "/.local/state/tavrin-media-player/output.log";
    QTest::newRow("relative") << QByteArray("state") << home + "/.local/state/tavrin-media-player/output.log";
}

void TestTerminalOutput::libraryLogPath()
{
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, path);
    // The empty row stands for an unset variable.
    if (stateHome.isEmpty())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", stateHome);
    // The :: is needed because this method hides the free function of the same name.
    QCOMPARE(::libraryLogPath(), path);
}

void TestTerminalOutput::libraryOutputGoesToTheLogOfTheRun()
{
    QVERIFY(QDir().mkpath(state_->filePath("tavrin-media-player")));
    QFile previous(::libraryLogPath());
    QVERIFY(previous.open(QIODevice::WriteOnly));
    previous.write("the previous run\n");
    previous.close();

    const ChildRun run = runChild([] {
        if (!quietLibraryOutput())
            ::_exit(2);
        std::fputs("libcuda: driver noise\n", stderr);
        std::fflush(stderr);
        qWarning("a toolkit warning");
        writeToTerminal(QStringLiteral("the player's own line"));
    });
    QVERIFY(WIFEXITED(run.status));
    QCOMPARE(WEXITSTATUS(run.status), 0);
    QCOMPARE(run.terminal, QByteArray("the player's own line\n"));
    const QByteArray log = readLog();
    QVERIFY2(log.contains("libcuda: driver noise\n") && log.contains("a toolkit warning"), log);
    QVERIFY2(!log.contains("the previous run"), log);
}

void TestTerminalOutput::aRunningPlayersLogIsAddedTo()
{
    // The running player holds its log; a second launch that hands its file over must not wipe it.
    QVERIFY(QDir().mkpath(state_->filePath("tavrin-media-player")));
    QFile running(::libraryLogPath());
    QVERIFY(running.open(QIODevice::WriteOnly));
    running.write("the running player\n");
    // Without the flush the text would still sit in QFile's buffer when the child adds its line,
    // and the order checked below would be lost.
    running.flush();
    // A flock lock belongs to the open file description, so a separate open of the log conflicts
    // with it even in the forked child.
    QCOMPARE(::flock(running.handle(), LOCK_EX | LOCK_NB), 0);

    const ChildRun run = runChild([] {
        if (!quietLibraryOutput())
            ::_exit(2);
        std::fputs("the second launch\n", stderr);
    });
    QCOMPARE(WEXITSTATUS(run.status), 0);
    QCOMPARE(run.terminal, QByteArray());
    QCOMPARE(readLog(), QByteArray("the running player\nthe second launch\n"));
}

void TestTerminalOutput::aCrashNamesTheLog()
{
    const ChildRun run = runChild([] {
        quietLibraryOutput();
        std::fputs("libfoo: assertion failed\n", stderr);
        std::fflush(stderr);
        std::abort();
    });
    QVERIFY(WIFSIGNALED(run.status));
    QCOMPARE(WTERMSIG(run.status), SIGABRT);
    QVERIFY2(run.terminal.contains(QFile::encodeName(::libraryLogPath())), run.terminal);
    QVERIFY2(!run.terminal.contains("libfoo"), run.terminal);
    QVERIFY2(readLog().contains("libfoo: assertion failed\n"), readLog());
}

void TestTerminalOutput::anUnwritableLogLeavesOutputOnTheTerminal()
{
    // A file where the state folder should be.
    QFile blocker(state_->filePath("tavrin-media-player"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const ChildRun run = runChild([] {
        // Here success is the wrong result: a regular file blocks creating the folder, whatever
        // the user's permissions.
        if (quietLibraryOutput())
            ::_exit(2);
        std::fputs("libcuda: driver noise\n", stderr);
    });
    QCOMPARE(WEXITSTATUS(run.status), 0);
    // Only the start and end are compared, leaving the text between the path and the line break
    // free.
    QVERIFY2(run.terminal.startsWith("tavrin-media-player: cannot write the library log " +
                                     QFile::encodeName(::libraryLogPath())),
             run.terminal);
    QVERIFY2(run.terminal.endsWith("\nlibcuda: driver noise\n"), run.terminal);
}

QTEST_APPLESS_MAIN(TestTerminalOutput)
#include "tst_terminaloutput.moc"
