// The channel section over a 100,000-entry playlist: one keystroke of search (the filtered rows
// recomputed), and the country and category menus built. Entries are the committed real playlists
// repeated, with numbered names so that no two are alike.

#include "channellistmodel.h"
#include "largeplaylist.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype playlistSize = 100'000;

const ChannelCatalogue &sharedPlaylist()
{
    static const ChannelCatalogue playlist = largePlaylist(playlistSize);
    return playlist;
}

void searchKeystroke(benchmark::State &state, const char *query)
{
    const ChannelCatalogue &playlist = sharedPlaylist();
    const QString search = QString::fromUtf8(query);
    size_t rows = 0;
    for (auto _ : state) {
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
