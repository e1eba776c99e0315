// The channel section over a 100,000-entry playlist: one keystroke of search (the filtered rows
// recomputed), and the country and category menus built. Entries are the committed real playlists
// repeated, with numbered names so that no two are alike.
//
//   tavrin-channel-list-bench --playlist=FILE   instead: the memory a list of FILE holds once it is
//                                               parsed and once the channel list shows it, against
//                                               the size of its text

#include "channellistmodel.h"
#include "largeplaylist.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <string_view>

namespace {

// The timings below grow with this count, so compare results only between runs that use the same
// value.
constexpr qsizetype playlistSize = 100'000;

// The list is built on the first call and kept for the life of the process. Each benchmark calls
// this before its timed loop, so the building is not timed, and repeated runs of a benchmark
// function reuse the same list. The --playlist mode does not call it, which keeps these entries
// out of the heap figures.
const ChannelCatalogue &sharedPlaylist()
{
    static const ChannelCatalogue playlist = largePlaylist(playlistSize);
    return playlist;
}

void searchKeystroke(benchmark::State &state, const char *query)
{
    const ChannelCatalogue &playlist = sharedPlaylist();
    // Decoded as UTF-8 because one query has an accent: "tél" is four bytes but three characters.
    const QString search = QString::fromUtf8(query);
    size_t rows = 0;
    for (auto _ : state) {
        // With no country and no category given, the search text alone narrows the list. The
        // result is made and destroyed inside the loop, so a query with many matches also pays for
        // freeing its rows.
        auto filtered = filteredPlaylist(playlist, search, std::nullopt, std::nullopt);
        rows = filtered.size();
        benchmark::DoNotOptimize(filtered);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK_CAPTURE(searchKeystroke, one_letter, "a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchKeystroke, word, "news")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchKeystroke, no_match, "zqxj")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchKeystroke, accented, "tél")->Unit(benchmark::kMillisecond);

void searchWithCountry(benchmark::State &state)
{
    const ChannelCatalogue &playlist = sharedPlaylist();
    // Made once, outside the loop, so that its construction is not timed.
    const std::optional<QString> country = QStringLiteral("US");
    for (auto _ : state)
        benchmark::DoNotOptimize(filteredPlaylist(playlist, u"pbs", country, std::nullopt));
}
BENCHMARK(searchWithCountry)->Unit(benchmark::kMillisecond);

void countryMenu(benchmark::State &state)
{
    const ChannelCatalogue &playlist = sharedPlaylist();
    for (auto _ : state)
        benchmark::DoNotOptimize(playlistCountryCodes(playlist));
}
BENCHMARK(countryMenu)->Unit(benchmark::kMillisecond);

void categoryMenu(benchmark::State &state)
{
    const ChannelCatalogue &playlist = sharedPlaylist();
    for (auto _ : state)
        benchmark::DoNotOptimize(playlistCategories(playlist));
}
BENCHMARK(categoryMenu)->Unit(benchmark::kMillisecond);

// uordblks counts the bytes in use inside malloc's arenas, hblkhd those of large blocks that
// malloc maps on their own. A long list's storage can land in either, so the sum is needed.
size_t heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What a loaded list keeps: the parsed entries, then also the channel list's rows and menus.
int reportMemory(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    const QByteArray text = file.readAll();
    const auto size = static_cast<double>(text.size());
    malloc_trim(0);
    // The text is already loaded and stays alive until the end, so it is in every reading and
    // cancels out of the differences.
    const size_t before = heapBytes();
    auto parsed = PlaylistParser::parseData(text, QUrl::fromLocalFile(QString::fromLocal8Bit(path)));
    const auto *playlist = std::get_if<ParsedPlaylist>(&parsed);
    if (!playlist) {
        std::fprintf(stderr, "no entries in %s\n", path);
        return 1;
    }
    const size_t entries = heapBytes() - before;
    ChannelListModel model;
    model.setPlaylist(playlist->entries);
    // Measured from the same start as `entries`, so this is the total and not the model's share:
    // 40 MB parsed and 55 MB shown means the model added 15 MB.
    const size_t shown = heapBytes() - before;
    const auto count = static_cast<double>(playlist->entries.size());
    std::printf("memory: %lld entries of %.1f MB of text: parsed %.1f MB (%.2fx, %.0f bytes an entry), "
                "with the channel list %.1f MB (%.2fx, %.0f bytes an entry)\n",
                static_cast<long long>(playlist->entries.size()), size / 1e6,
                static_cast<double>(entries) / 1e6, static_cast<double>(entries) / size,
                static_cast<double>(entries) / count, static_cast<double>(shown) / 1e6,
                static_cast<double>(shown) / size, static_cast<double>(shown) / count);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr std::string_view playlistFlag = "--playlist=";
    // Handled before the benchmark library sees the arguments, because ReportUnrecognizedArguments
    // would reject this flag. The flag is 11 characters long, so "--playlist=a.m3u" passes on
    // "a.m3u".
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with(playlistFlag))
            return reportMemory(argv[i] + playlistFlag.size());
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
