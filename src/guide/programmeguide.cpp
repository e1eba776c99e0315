/*
 * Keeps the guide index of the player's current list with a map from list positions to guide
 * channels, and answers what is on from those two. A new list or another saved address goes
 * through playlistChanged(), which clears the old guide and starts read(); refresh() starts read()
 * without the cache. read() is a coroutine that hands its results to apply(), which replaces index
 * and map together and sets the timer again. generation_ goes up before a reading starts, so that
 * an older one, once resumed, stops without touching anything.
 */
#include "programmeguide.h"

#include "downloadfailure.h"
#include "guidecache.h"
#include "playermodel.h"
#include "statefolders.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr qint64 progressStepSeconds = 60;

QString optionalText(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

} // namespace

ProgrammeGuide::ProgrammeGuide(PlayerModel &player, QNetworkAccessManager &network, GuideLoaderLimits limits,
                               QObject *parent)
    : QObject(parent)
    , player_(player)
    , loader_(network, limits)
    , clock_([] { return QDateTime::currentSecsSinceEpoch(); })
{
    changeTimer_.setSingleShot(true);
    connect(&changeTimer_, &QTimer::timeout, this, &ProgrammeGuide::timeMoved);
    connect(&player_, &PlayerModel::playlistChanged, this, &ProgrammeGuide::playlistChanged);
    connect(&loader_, &GuideLoader::bytesReceivedChanged, this, [this] {
        emit progressTextChanged();
        // Byte counts arrive far more often than loading starts or ends, so isLoadingChanged()
        // goes out just when the state differs from the last one told.
        if (wasLoading_ != loader_.isLoading()) {
            wasLoading_ = loader_.isLoading();
            emit isLoadingChanged();
        }
    });
}

ProgrammeGuide::~ProgrammeGuide()
{
    // A reading that resumes because of the cancel must find itself outdated: the QPointer it
    // checks is cleared later, in QObject's destructor.
    ++generation_;
    loader_.cancel();
}

void ProgrammeGuide::setClock(Clock clock)
{
    clock_ = std::move(clock);
}

void ProgrammeGuide::setSavedGuideAddress(SavedGuideAddress lookup)
{
    savedGuideAddress_ = std::move(lookup);
}

void ProgrammeGuide::savedGuideAddressChanged()
{
    // Other edits to the saved lists leave the addresses equal, and the guide on show is kept.
    if (listGuideAddresses() != addresses_) {
        playlistChanged();
    }
}

QStringList ProgrammeGuide::listGuideAddresses() const
{
    QStringList addresses = player_.playlistGuideAddresses();
    const QString playlistAddress = player_.playlistAddress();
    if (savedGuideAddress_ && !playlistAddress.isEmpty()) {
        if (const QString saved = savedGuideAddress_(playlistAddress).trimmed();
            !saved.isEmpty() && !addresses.contains(saved)) {
            addresses.append(saved);
        }
    }
    return addresses;
}

QString ProgrammeGuide::progressText() const
{
    if (!loader_.isLoading()) {
        return {};
    }
    return QStringLiteral("Loading guide\u2026 %1").arg(megabytesText(loader_.bytesReceived()));
}

void ProgrammeGuide::setSearchesTitles(bool searches)
{
    if (searchesTitles_ != searches) {
        searchesTitles_ = searches;
        emit searchesTitlesChanged();
    }
}

// One key per entry in list order, even when an entry has no guide names, since the channels found
// for the keys are later looked up by entry position.
QList<GuideChannelKey> ProgrammeGuide::channelKeys() const
{
    QList<GuideChannelKey> keys;
    keys.reserve(entries_.size());
    for (const PlaylistEntry &entry : entries_) {
        keys.append(GuideChannelKey{optionalText(entry.tvgID), optionalText(entry.tvgName), entry.name});
    }
    return keys;
}

void ProgrammeGuide::playlistChanged()
{
    ++generation_;
    loader_.cancel();
    const QStringList addresses = listGuideAddresses();
    playlistAddress_ = player_.playlistAddress();
    entries_ = player_.playlist();
    if (addresses != addresses_) {
        addresses_ = addresses;
        emit guideAddressesChanged();
    }
    // The old map speaks of positions in the old list, so it goes before anything can ask about
    // the new one.
    apply(nullptr, {});
    if (!addresses_.isEmpty() && !entries_.isEmpty()) {
        // Runs up to its first wait and returns; the rest happens from the event loop. entries_
        // and the addresses must be set before this, as the reading makes its keys and cache path
        // from them.
        read(true);
    }
    emit isLoadingChanged();
    emit progressTextChanged();
}

void ProgrammeGuide::refresh()
{
    if (addresses_.isEmpty() || entries_.isEmpty()) {
        return;
    }
    ++generation_;
    read(false);
}

QCoro::Task<> ProgrammeGuide::read(bool fromCacheFirst)
{
    // Remembered by value, to be compared after each wait. The members may have changed by then,
    // or the object may be gone, which is why isCurrent() asks the QPointer first.
    const quint64 generation = generation_;
    const QPointer<ProgrammeGuide> self(this);
    auto isCurrent = [&self, generation] {
        return self && self->generation_ == generation;
    };

    QString cacheError;
    const std::optional<QString> cachePath = StateFolders::filePath(
        StateFolders::Kind::cache, GuideCache::relativePath(playlistAddress_, addresses_), &cacheError);
    if (fromCacheFirst && cachePath) {
        GuideLoadOutcome cached = co_await loader_.readCache(*cachePath, addresses_, channelKeys());
        if (!isCurrent()) {
            co_return;
        }
        if (cached.index) {
            // Taken out before the index is moved away on the next line.
            const qint64 readAt = cached.index->readAtSeconds();
            apply(std::move(cached.index), std::move(cached.channelOfKey));
            // A cached guide read 11 hours ago ends the reading here; one read 13 hours ago stays
            // on show while a new one is downloaded.
            if (clock_() - readAt < refreshAfterSeconds) {
                co_return;
            }
        }
    }
    // Without a cache path the guide is still downloaded; the user is told at the end that it
    // could not be kept.
    GuideLoadRequest request{addresses_, channelKeys(), clock_(), cachePath.value_or(QString())};
    // Started before the signals and awaited after them, so that listeners who ask for the
    // progress text find this load under way.
    auto loading = loader_.load(std::move(request));
    wasLoading_ = true;
    emit isLoadingChanged();
    emit progressTextChanged();
    std::optional<GuideLoadOutcome> outcome = co_await std::move(loading);
    if (!isCurrent()) {
        co_return;
    }
    wasLoading_ = false;
    emit isLoadingChanged();
    emit progressTextChanged();
    if (!outcome) {
        co_return;
    }
    QStringList messages = outcome->messages;
    if (!cachePath) {
        messages << QStringLiteral("The guide could not be kept for the next start: %1").arg(cacheError);
    }
    // When the download gives no index, the guide already shown, such as the cached one, stays.
    if (outcome->index) {
        apply(std::move(outcome->index), std::move(outcome->channelOfKey));
    }
    report(messages);
}

void ProgrammeGuide::report(const QStringList &messages)
{
    if (!messages.isEmpty()) {
        player_.showToast(messages.join(u'\n'));
    }
}

void ProgrammeGuide::apply(std::shared_ptr<const GuideIndex> index, std::vector<qint32> channelOfEntry)
{
    const bool had = index_ != nullptr;
    index_ = std::move(index);
    channelOfEntry_ = index_ ? std::move(channelOfEntry) : std::vector<qint32>();
    // Each guide channel once, however many rows show it.
    matchedChannels_ = channelOfEntry_;
    std::sort(matchedChannels_.begin(), matchedChannels_.end());
    matchedChannels_.erase(std::unique(matchedChannels_.begin(), matchedChannels_.end()),
                           matchedChannels_.end());
    // -1 marks entries without a guide channel and must not reach the index as a channel.
    std::erase(matchedChannels_, -1);
    scheduleNextChange();
    // Going from no guide to no guide tells nobody, as nothing on show changes.
    if (had || index_) {
        emit guideChanged();
        emit nowChanged();
    }
}

// Finds the earliest moment at which some channel's programme ends or, where nothing is on, the
// next one starts. Runs after each new index and each wake of the timer, which is single-shot.
void ProgrammeGuide::scheduleNextChange()
{
    changeTimer_.stop();
    nextChangeSeconds_ = 0;
    if (!index_) {
        return;
    }
    const qint64 now = clock_();
    std::optional<qint64> next;
    bool anyOnNow = false;
    for (const qint32 channel : matchedChannels_) {
        const NowNext found = index_->nowNext(channel, now);
        std::optional<qint64> change;
        anyOnNow = anyOnNow || found.now.has_value();
        if (found.now) {
            change = index_->programmes()[*found.now].stopSeconds;
        } else if (found.next) {
            change = index_->programmes()[*found.next].startSeconds;
        }
        if (change && (!next || *change < *next)) {
            next = change;
        }
    }
    if (!next) {
        return;
    }
    // With a programme on and the earliest change 600 seconds away, the timer wakes after 60 for
    // the progress lines; with nothing on anywhere it sleeps the full 600.
    nextChangeSeconds_ = anyOnNow ? std::min(*next, now + progressStepSeconds) : *next;
    changeTimer_.start(std::chrono::seconds(std::max<qint64>(nextChangeSeconds_ - now, 1)));
}

void ProgrammeGuide::timeMoved()
{
    // The panel gets the new time before nowChanged(), so views that react to the signal find it
    // up to date.
    panel_.setNow(clock_());
    scheduleNextChange();
    emit nowChanged();
}

qint32 ProgrammeGuide::channelOf(qsizetype entry) const
{
    return entry >= 0 && static_cast<size_t>(entry) < channelOfEntry_.size() ? channelOfEntry_[entry] : -1;
}

NowNext ProgrammeGuide::nowNext(qsizetype entry) const
{
    const qint32 channel = channelOf(entry);
    // A channel of 0 or more means index_ is set, because apply() empties the map when there is no
    // index. nowTitle(), nowProgress() and toolTip() rely on this too.
    return channel < 0 ? NowNext{} : index_->nowNext(channel, clock_());
}

QString ProgrammeGuide::nowTitle(qsizetype entry) const
{
    const NowNext found = nowNext(entry);
    return found.now ? index_->text(index_->programmes()[*found.now].title) : QString();
}

double ProgrammeGuide::nowProgress(qsizetype entry) const
{
    const NowNext found = nowNext(entry);
    return found.now ? guideProgress(index_->programmes()[*found.now], clock_()) : -1.0;
}

QString ProgrammeGuide::toolTip(qsizetype entry, const QString &rowToolTip) const
{
    const NowNext found = nowNext(entry);
    if (!found.now && !found.next) {
        return rowToolTip;
    }
    return guideRowToolTip(rowToolTip, *index_, found, style_);
}

void ProgrammeGuide::openPanel(int entry)
{
    const ChannelCatalogue &playlist = player_.playlist();
    // An entry outside the list, -1 among them, opens the panel with an empty name.
    const QString name = entry >= 0 && entry < playlist.size() ? playlist.name(entry).toString() : QString();
    panel_.show(name, index_, channelOf(entry), clock_(), style_);
}
