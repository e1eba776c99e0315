#include "terminaloutput.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtGlobal>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The terminal's standard error stream; a copy of it once the stream itself goes to the library log.
int terminalDescriptor = STDERR_FILENO;

void writeAll(int descriptor, const QByteArray &line)
{
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t result = ::write(descriptor, line.constData() + written, size_t(line.size() - written));
        if (result <= 0)
            return;
        written += result;
    }
}

void writeLine(const QByteArray &text)
{
    QByteArray line = text;
    if (!line.endsWith('\n'))
        line.append('\n');
    writeAll(terminalDescriptor, line);
}

// The terminal line a fatal signal writes, ready before any signal comes (a signal handler may not
// allocate).
char crashLine[1024] = {};
size_t crashLineLength = 0;

void onFatalSignal(int signalNumber)
{
    // Only async-signal-safe calls here; the handler is reset to the default by SA_RESETHAND, so raising
    // the signal again ends the process as it would have without this handler (core dump included).
    if (crashLineLength > 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(terminalDescriptor, crashLine, crashLineLength);
    }
    ::raise(signalNumber);
}

void nameLogOnFatalSignals(const QString &logPath)
{
    const QByteArray line =
        "tavrin-media-player: stopped by a fatal signal; what the libraries wrote is in " +
        QFile::encodeName(logPath) + "\n";
    crashLineLength = std::min(size_t(line.size()), sizeof crashLine);
    std::memcpy(crashLine, line.constData(), crashLineLength);
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(signalNumber, &action, nullptr);
}

// Opens the library log for this run: emptied when no other player writes to it, else appended to.
int openLibraryLog(const QString &path, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    // Private, as state folders are meant to be.
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the folder ") + folder;
        return -1;
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    // The lock lasts as long as the stream that writes to the log, shared with child processes.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        [[maybe_unused]] const int ignored = ::ftruncate(descriptor, 0);
    }
    return descriptor;
}

// Whether the standard error stream goes to the library log.
bool isLoggingLibraryOutput = false;

void quietMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    if (isLoggingLibraryOutput)
        writeAll(STDERR_FILENO, line);
    if (type == QtCriticalMsg || type == QtFatalMsg)
        writeAll(terminalDescriptor, line);
}

} // namespace

bool isVerboseRun(int argc, char **argv)
{
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--verbose") == 0)
            return true;
    }
    const QByteArray variable = qgetenv("TAVRIN_VERBOSE");
    return !variable.isEmpty() && variable != "0";
}

QString libraryLogPath()
{
    QString stateFolder = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (!QDir::isAbsolutePath(stateFolder))
        stateFolder = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(stateFolder + QStringLiteral("/tavrin-media-player/output.log"));
}

bool quietLibraryOutput()
{
    const QString logPath = libraryLogPath();
    QString error;
    const int log = openLibraryLog(logPath, &error);
    const int terminal = log >= 0 ? ::dup(STDERR_FILENO) : -1;
    if (terminal >= 0) {
        ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
        ::dup2(log, STDERR_FILENO);
        terminalDescriptor = terminal;
        isLoggingLibraryOutput = true;
        nameLogOnFatalSignals(logPath);
    } else if (log >= 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (log >= 0)
        ::close(log);
    if (terminal < 0) {
        writeLine(QStringLiteral("tavrin-media-player: cannot write the library log %1 (%2); library "
                                 "messages stay on the terminal.")
                      .arg(logPath, error)
                      .toLocal8Bit());
    }
    // Qt's warnings go to the log with the libraries' output, or nowhere without one.
    QLoggingCategory::setFilterRules(isLoggingLibraryOutput
                                         ? QStringLiteral("*.debug=false\n*.info=false")
                                         : QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    qInstallMessageHandler(quietMessageHandler);
    return terminal >= 0;
}

void writeToTerminal(const QString &line)
{
    writeLine(line.toLocal8Bit());
}

EngineLogReporter::EngineLogReporter(bool isVerbose, Writer writer)
    : isVerbose_(isVerbose)
    , writer_(std::move(writer))
{
}

QString EngineLogReporter::noAudioDeviceLine()
{
    return QStringLiteral("tavrin-media-player: no audio device could be opened; playing without sound.");
}

QString EngineLogReporter::videoDecoderLine(const QString &codec, const QString &hardwareDecoder)
{
    if (hardwareDecoder == u"no")
        return QStringLiteral("tavrin-media-player: video %1 decoded in software (hwdec-current: no)")
            .arg(codec);
    return QStringLiteral("tavrin-media-player: video %1 decoded in hardware (hwdec-current: %2)")
        .arg(codec, hardwareDecoder);
}

void EngineLogReporter::report(const QString &level, const QString &prefix, const QString &text)
{
    if (isVerbose_) {
        writer_(QStringLiteral("[%1] %2: %3").arg(prefix, level, text.trimmed()));
        return;
    }
    // When no audio device opens, mpv's player core falls back to its null output and names it (the
    // player never asks for that output itself); should even that fail, it says so as an error.
    const bool isNoAudio = (level == u"info" && prefix == u"cplayer" && text.startsWith(u"AO: [null]")) ||
                           (level == u"error" && text.contains(u"audio device"));
    if (isNoAudio && !hasReportedNoAudio_) {
        hasReportedNoAudio_ = true;
        writer_(noAudioDeviceLine());
    }
}
