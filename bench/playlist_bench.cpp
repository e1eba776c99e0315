// Parser throughput: MB/s and entries/s over real playlists, decoding included.
//
//   tavrin-playlist-bench                     Google Benchmark run over the committed playlists,
//                                             repeated to about 20 MB, plus a memory figure
//   tavrin-playlist-bench --playlist=FILE     parses FILE repeatedly (file reading excluded) and ends
//                                             with "parsed N entries in T ms (X MB/s)", T the median
//                                             (--repetitions=N: exactly N times, e.g. under callgrind)

#include "playlistparser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype repeatedSizeBytes = 20 * 1000 * 1000;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        std::exit(1);
    }
    return file.readAll();
}

// The committed playlists, concatenated and repeated to about 20 MB.
const QByteArray &sharedPlaylists()
{
    static const QByteArray text = [] {
        QByteArray once;
        const QDir dir(QStringLiteral(TAVRIN_PLAYLIST_DATA_DIR));
        for (const QString &name : dir.entryList({QStringLiteral("*.m3u")}, QDir::Files, QDir::Name)) {
            once += readFile(dir.filePath(name));
            if (!once.endsWith('\n'))
                once += '\n';
        }
        QByteArray repeated;
        repeated.reserve(repeatedSizeBytes + once.size());
        while (repeated.size() < repeatedSizeBytes)
            repeated += once;
        return repeated;
    }();
    return text;
}

qsizetype entryCount(const std::variant<ParsedPlaylist, PlaylistError> &result)
{
    const auto *entries = std::get_if<ParsedPlaylist>(&result);
    return entries ? entries->entries.size() : 0;
}

void parseSharedPlaylists(benchmark::State &state)
{
    const QByteArray &text = sharedPlaylists();
    const QUrl base(QStringLiteral("https://lists.example/all.m3u"));
    qsizetype entries = 0;
    for (auto _ : state) {
        auto result = PlaylistParser::parseData(text, base);
        entries = entryCount(result);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["entries/s"] =
        benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(parseSharedPlaylists)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with the allocator keeping freed memory, so that each run reuses the pages of the one
// before: the parser's own work, without the kernel handing out and clearing fresh pages (about
// half of the cold figure above for lists of this size).
void parseSharedPlaylistsWarmHeap(benchmark::State &state)
{
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    parseSharedPlaylists(state);
}
BENCHMARK(parseSharedPlaylistsWarmHeap)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Resident memory of a process, from /proc/self/statm.
size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Memory the parsed list holds, against the size of its text: what the allocator hands out for it,
// and what of that is resident (capacity reserved but never written stays out of memory).
void reportMemory(const QByteArray &text)
{
    const QUrl base(QStringLiteral("https://lists.example/all.m3u"));
    malloc_trim(0);
    const size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
    const size_t residentBefore = residentBytes();
    auto result = PlaylistParser::parseData(text, base);
    const size_t heap = mallinfo2().uordblks + mallinfo2().hblkhd - heapBefore;
    const size_t resident = residentBytes() - residentBefore;
    const auto size = static_cast<double>(text.size());
    std::printf("memory: %lld entries hold %.1f MB allocated (%.2fx the %.1f MB of text), %.1f MB resident "
                "(%.2fx)\n",
                static_cast<long long>(entryCount(result)), static_cast<double>(heap) / 1e6,
                static_cast<double>(heap) / size, size / 1e6, static_cast<double>(resident) / 1e6,
                static_cast<double>(resident) / size);
}

int measureFile(const char *path, int repetitions)
{
    const QByteArray text = readFile(QString::fromLocal8Bit(path));
    const QUrl base = QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(path)).absoluteFilePath());
    std::vector<double> milliseconds;
    qsizetype entries = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto enough = [&] {
        if (repetitions > 0)
            return milliseconds.size() >= static_cast<size_t>(repetitions);
        return milliseconds.size() >= 5 &&
               (milliseconds.size() >= 200 ||
                std::chrono::steady_clock::now() - start >= std::chrono::seconds(3));
    };
    while (!enough()) {
        const auto begin = std::chrono::steady_clock::now();
        auto result = PlaylistParser::parseData(text, base);
        const auto end = std::chrono::steady_clock::now();
        entries = entryCount(result);
        milliseconds.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
    }
    std::nth_element(milliseconds.begin(), milliseconds.begin() + milliseconds.size() / 2,
                     milliseconds.end());
    const double median = milliseconds[milliseconds.size() / 2];
    reportMemory(text);
    std::printf("parsed %lld entries in %.2f ms (%.0f MB/s)\n", static_cast<long long>(entries), median,
                static_cast<double>(text.size()) / 1e6 / (median / 1e3));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    constexpr std::string_view playlistFlag = "--playlist=";
    constexpr std::string_view repetitionsFlag = "--repetitions=";
    const char *playlist = nullptr;
    int repetitions = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with(playlistFlag))
            playlist = argv[i] + playlistFlag.size();
        else if (argument.starts_with(repetitionsFlag))
            repetitions = std::atoi(argv[i] + repetitionsFlag.size());
    }
    if (playlist)
        return measureFile(playlist, repetitions);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportMemory(sharedPlaylists());
    return 0;
}
