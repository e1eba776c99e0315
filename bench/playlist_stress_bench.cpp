// Hostile and degenerate playlist bodies through the decoding rule and the parser: the time each
// takes and the memory it needs beyond its input and the entries it returns.
//
//   tavrin-playlist-stress-bench [--megabytes=N]      (default 100)
//
// Each case runs in a child process of its own so that its peak resident memory is its own. The
// figures: parse time, peak memory above the resident size before the parse (the input is already
// resident then) and above the resident size after it (which still holds the entries), both as a
// multiple of the input's size, and the number of entries.

#include "playlistparser.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A field of /proc/self/status in kibibytes ("VmRSS", "VmHWM").
long statusKib(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

// Restarts the peak (VmHWM) from the current resident size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

QByteArray repeated(QByteArrayView head, QByteArrayView unit, qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size);
    bytes.append(head);
    while (bytes.size() + unit.size() <= size)
        bytes.append(unit);
    return bytes;
}

QByteArray utf16LittleEndian(qsizetype size)
{
    const QString line = QStringLiteral("#EXTINF:-1 tvg-id=\"bbcone.uk\" group-title=\"Général\",BBC Ünë\n"
                                        "http://127.0.0.1:8000/live/bbc-one.m3u8\n");
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(size);
    while (bytes.size() + line.size() * 2 <= size)
        bytes.append(reinterpret_cast<const char *>(line.utf16()), line.size() * 2);
    return bytes;
}

struct Case {
    const char *name;
    std::function<QByteArray(qsizetype)> make;
};

void run(const Case &c, qsizetype size)
{
    const QByteArray input = c.make(size);
    const QUrl base(QStringLiteral("http://127.0.0.1:8000/lists/tv.m3u"));
    const long before = statusKib("VmRSS");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    const auto result = PlaylistParser::parseData(input, base);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const long after = statusKib("VmRSS");
    const long peak = statusKib("VmHWM");
    const auto *entries = std::get_if<ParsedPlaylist>(&result);
    const double inputKib = static_cast<double>(input.size()) / 1024.0;
    std::printf("%-22s %8.1f MB  %7.2f s  peak +%5.2fx input  beyond entries +%5.2fx  %9lld entries\n",
                c.name, static_cast<double>(input.size()) / 1e6, seconds,
                static_cast<double>(peak - before) / inputKib, static_cast<double>(peak - after) / inputKib,
                entries ? static_cast<long long>(entries->entries.size()) : 0LL);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qsizetype megabytes = 100;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--megabytes=", 12) == 0)
            megabytes = std::atoll(argv[i] + 12);
    }
    const qsizetype size = megabytes * 1000 * 1000;

    const std::vector<Case> cases = {
        {"one long address",
         [](qsizetype n) {
             return repeated("http://127.0.0.1/", "a", n);
         }},
        {"unclosed attributes",
         [](qsizetype n) {
             return repeated("#EXTINF:-1 ", "a=\"", n);
         }},
        {"closed attributes",
         [](qsizetype n) {
             return repeated("#EXTINF:-1 ", "a=\"b\" ", n);
         }},
        {"NUL bytes",
         [](qsizetype n) {
             return QByteArray(n, '\0');
         }},
        {"invalid UTF-8",
         [](qsizetype n) {
             return QByteArray(n, '\xFF');
         }},
        {"invalid UTF-8 lines",
         [](qsizetype n) {
             return repeated("", "caf\xE9/\xE9t\xE9.ts\n", n);
         }},
        {"one long name",
         [](qsizetype n) {
             return repeated("#EXTINF:-1,", "n", n - 32) + "\nhttp://127.0.0.1/s";
         }},
        {"short lines",
         [](qsizetype n) {
             return repeated("", "a\n", n);
         }},
        {"UTF-16 list", utf16LittleEndian},
    };
    for (const Case &c : cases) {
        const pid_t child = fork();
        if (child == 0) {
            run(c, size);
            std::_Exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("%-22s failed (status %d)\n", c.name, status);
    }
    return 0;
}
