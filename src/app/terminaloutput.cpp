#include "terminaloutput.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The terminal's standard error stream; another descriptor once library output goes nowhere.
int terminalDescriptor = STDERR_FILENO;

void writeLine(const QByteArray &text)
{
    QByteArray line = text;
    if (!line.endsWith('\n'))
        line.append('\n');
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t result =
            ::write(terminalDescriptor, line.constData() + written, size_t(line.size() - written));
        if (result <= 0)
            return;
        written += result;
    }
}

void quietMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        writeLine(message.toLocal8Bit());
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

void quietLibraryOutput()
{
    const int terminal = ::dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (terminal < 0 || nowhere < 0) {
        if (terminal >= 0)
            ::close(terminal);
        if (nowhere >= 0)
            ::close(nowhere);
        return;
    }
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    ::dup2(nowhere, STDERR_FILENO);
    ::close(nowhere);
    terminalDescriptor = terminal;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    qInstallMessageHandler(quietMessageHandler);
}

void writeToTerminal(const QString &line)
{
    writeLine(line.toLocal8Bit());
}

EngineLogReporter::EngineLogReporter(bool isVerbose, Writer writer)
    : m_isVerbose(isVerbose)
    , m_writer(std::move(writer))
{
}

QString EngineLogReporter::noAudioDeviceLine()
{
    return QStringLiteral("tavrin-media-player: no audio device could be opened; playing without sound.");
}

void EngineLogReporter::report(const QString &level, const QString &prefix, const QString &text)
{
    if (m_isVerbose) {
        m_writer(QStringLiteral("[%1] %2: %3").arg(prefix, level, text.trimmed()));
        return;
    }
    // When no audio device opens, mpv's player core falls back to its null output and names it (the
    // player never asks for that output itself); should even that fail, it says so as an error.
    const bool isNoAudio = (level == u"info" && prefix == u"cplayer" && text.startsWith(u"AO: [null]")) ||
                           (level == u"error" && text.contains(u"audio device"));
    if (isNoAudio && !m_hasReportedNoAudio) {
        m_hasReportedNoAudio = true;
        m_writer(noAudioDeviceLine());
    }
}
