/*
 * Builds a guide index while a guide is being read, then answers which channel fits a playlist
 * entry and what is on. The builder's addChannel() and addProgramme() keep what the wanted keys
 * and the time window allow; finish(), called once at the end, sorts the programmes, gives each
 * channel its run within the one shared array and builds the lookup tables. Afterwards match()
 * turns keys into channel numbers, and nowNext() searches such a channel's run.
 */
#include "guideindex.h"

#include "guidematching.h"
#include "guidetime.h"

#include <QSet>

#include <algorithm>

namespace {

std::string_view stringView(QByteArrayView bytes)
{
    return {bytes.data(), static_cast<size_t>(bytes.size())};
}

} // namespace

// Expects programmes in order of start and without overlap. A start counts as on, a stop does not:
// with 100–200 and 300–400, time 100 gives now 0 and next 1, time 200 gives no now and next 1, and
// time 400 gives neither.
NowNext nowNextIn(std::span<const GuideProgramme> programmes, qint64 timeSeconds)
{
    // The first programme that starts after the time; the one before it may be on now.
    const auto after = std::upper_bound(
        programmes.begin(), programmes.end(), timeSeconds,
        [](qint64 time, const GuideProgramme &programme) { return time < programme.startSeconds; });
    NowNext result;
    if (after != programmes.begin() && std::prev(after)->stopSeconds > timeSeconds) {
        result.now = static_cast<quint32>(std::prev(after) - programmes.begin());
    }
    if (after != programmes.end()) {
        result.next = static_cast<quint32>(after - programmes.begin());
    }
    return result;
}

std::span<const GuideProgramme> GuideIndex::programmesOf(qint32 channel) const
{
    // match() answers -1 for an entry without a channel; that and other numbers out of range give
    // an empty run.
    if (channel < 0 || static_cast<size_t>(channel) >= channels_.size()) {
        return {};
    }
    const GuideChannel &c = channels_[static_cast<size_t>(channel)];
    return std::span<const GuideProgramme>(programmes_).subspan(c.firstProgramme, c.programmeCount);
}

NowNext GuideIndex::nowNext(qint32 channel, qint64 timeSeconds) const
{
    const std::span<const GuideProgramme> run = programmesOf(channel);
    NowNext result = nowNextIn(run, timeSeconds);
    if (!run.empty()) {
        // nowNextIn() counts from the start of the run, while callers get positions in the whole
        // array: for a run that begins at 40, position 2 becomes 42.
        const auto first = static_cast<quint32>(run.data() - programmes_.data());
        if (result.now) {
            *result.now += first;
        }
        if (result.next) {
            *result.next += first;
        }
    }
    return result;
}

void GuideIndex::buildLookup()
{
    channelByIDKey_.clear();
    channelByNameKey_.clear();
    for (qint32 c = 0; c < static_cast<qint32>(channels_.size()); ++c) {
        channelByIDKey_.insert(guideIDKey(text(channels_[static_cast<size_t>(c)].id)), c);
        const QString nameKey = guideNameKey(text(channels_[static_cast<size_t>(c)].displayName));
        // The first channel to claim a name keeps it. Further names wait for the second loop, so
        // one channel's secondary name cannot take the place of another's main name.
        if (!nameKey.isEmpty() && !channelByNameKey_.contains(nameKey)) {
            channelByNameKey_.insert(nameKey, c);
        }
    }
    for (const auto &[channel, name] : otherDisplayNames_) {
        const QString nameKey = guideNameKey(text(name));
        if (!nameKey.isEmpty() && !channelByNameKey_.contains(nameKey)) {
            channelByNameKey_.insert(nameKey, channel);
        }
    }
}

// The result has one entry per key, in the order of the keys, with -1 where neither the id nor a
// name was found. An id that matches wins over the names.
std::vector<qint32> GuideIndex::match(const QList<GuideChannelKey> &keys) const
{
    std::vector<qint32> channels;
    channels.reserve(static_cast<size_t>(keys.size()));
    for (const GuideChannelKey &key : keys) {
        qint32 found = -1;
        if (const QString idKey = guideIDKey(key.tvgID); !idKey.isEmpty()) {
            found = channelByIDKey_.value(idKey, -1);
        }
        // The tvg-name first, then the entry's own name.
        for (const QString *name : {&key.tvgName, &key.name}) {
            if (found >= 0) {
                break;
            }
            if (const QString nameKey = guideNameKey(*name); !nameKey.isEmpty()) {
                found = channelByNameKey_.value(nameKey, -1);
            }
        }
        channels.push_back(found);
    }
    return channels;
}

GuideIndexBuilder::Window GuideIndexBuilder::windowAround(qint64 nowSeconds)
{
    // From 12 hours back to 7 days ahead: for a time of 1,000,000 the window runs from 956,800 to
    // 1,604,800.
    return Window{nowSeconds - 12 * 3600, nowSeconds + 7 * 24 * 3600};
}

// No list at all keeps every channel with a usable id; an empty list keeps none, since nothing is
// then wanted.
GuideIndexBuilder::GuideIndexBuilder(std::optional<QList<GuideChannelKey>> keys, Window window,
                                     qint64 readAtSeconds)
    : keepsEverything_(!keys)
    , window_(window)
{
    index_.readAtSeconds_ = readAtSeconds;
    if (keys) {
        for (const GuideChannelKey &key : *keys) {
            if (const QString idKey = guideIDKey(key.tvgID); !idKey.isEmpty()) {
                idKeys_.insert(idKey);
            }
            // A channel whose id matches nothing falls back to its names, so they are wanted too.
            for (const QString *name : {&key.tvgName, &key.name}) {
                if (const QString nameKey = guideNameKey(*name); !nameKey.isEmpty()) {
                    nameKeys_.insert(nameKey);
                }
            }
        }
    }
}

// The number of the channel with this id, which is added if it is wanted: by `mayCreate`, by its
// id, or because everything is kept. A channel already added is found first, whatever `mayCreate`
// says, so a repeated id does not make a second channel.
std::optional<qint32> GuideIndexBuilder::keptChannel(QByteArrayView id, bool mayCreate)
{
    const QString idKey = guideIDKey(QString::fromUtf8(id));
    if (idKey.isEmpty()) {
        return std::nullopt;
    }
    if (const auto found = channelByIDKey_.constFind(idKey); found != channelByIDKey_.cend()) {
        return *found;
    }
    if (!mayCreate && !keepsEverything_ && !idKeys_.contains(idKey)) {
        return std::nullopt;
    }
    const auto channel = static_cast<qint32>(index_.channels_.size());
    index_.channels_.push_back(GuideChannel{index_.strings_.intern(id.trimmed()), 0, 0, 0});
    channelByIDKey_.insert(idKey, channel);
    return channel;
}

void GuideIndexBuilder::addChannel(QByteArrayView id, std::span<const QByteArrayView> displayNames)
{
    bool wanted = keepsEverything_;
    // One display name that a playlist entry asks for is enough to keep the channel, even when its
    // id is unknown to the playlist.
    for (const QByteArrayView name : displayNames) {
        wanted = wanted || nameKeys_.contains(guideNameKey(QString::fromUtf8(name)));
    }
    const std::optional<qint32> channel = keptChannel(id, wanted);
    if (!channel) {
        return;
    }
    GuideChannel &c = index_.channels_[static_cast<size_t>(*channel)];
    for (const QByteArrayView name : displayNames) {
        const quint32 nameID = index_.strings_.intern(name.trimmed());
        if (nameID == 0) {
            continue;
        }
        // The first name that is not blank becomes the display name; different ones after it are
        // kept for matching. A channel listed again adds its names here too.
        if (c.displayName == 0) {
            c.displayName = nameID;
        } else if (c.displayName != nameID) {
            index_.otherDisplayNames_.emplace_back(*channel, nameID);
        }
    }
    // The remembered answer may be out of date now. If programmes came before their channel and
    // its id was not wanted, "not kept" was remembered; the channel may since have been added by
    // name, and its later programmes must be looked up afresh.
    lastChannelID_.clear();
    lastChannel_.reset();
}

void GuideIndexBuilder::addProgramme(QByteArrayView channelID, QByteArrayView start, QByteArrayView stop,
                                     QByteArrayView title, QByteArrayView description)
{
    // Programmes of one channel often follow one another, so the last lookup, found or not, is
    // reused while the id stays the same.
    if (lastChannelID_.isEmpty() || QByteArrayView(lastChannelID_) != channelID) {
        lastChannelID_ = channelID.toByteArray();
        lastChannel_ = keptChannel(channelID, false);
    }
    const std::optional<qint64> startSeconds = parseXmltvTime(stringView(start));
    const std::optional<qint64> stopSeconds = parseXmltvTime(stringView(stop));
    // A programme stays if any part of it lies in the window. With a window from 1000 to 2000, one
    // from 900 to 1001 is kept and one from 900 to 1000 is dropped. Its texts are interned only
    // after this check, so dropped programmes take up no string space.
    if (!lastChannel_ || !startSeconds || !stopSeconds || *stopSeconds <= *startSeconds ||
        *stopSeconds <= window_.fromSeconds || *startSeconds >= window_.toSeconds) {
        ++dropped_;
        return;
    }
    index_.programmes_.push_back(GuideProgramme{*startSeconds, *stopSeconds, *lastChannel_,
                                                index_.strings_.intern(title.trimmed()),
                                                index_.strings_.intern(description.trimmed())});
}

GuideIndex GuideIndexBuilder::finish()
{
    auto &programmes = index_.programmes_;
    // Stable, so that of two programmes with the same channel and start, the one listed first in
    // the guide stays in front.
    std::stable_sort(
        programmes.begin(), programmes.end(), [](const GuideProgramme &a, const GuideProgramme &b) {
            return a.channel != b.channel ? a.channel < b.channel : a.startSeconds < b.startSeconds;
        });
    // A guide that lists one slot twice, or overlaps one programme with the next, keeps the first:
    // a channel shows one programme at a time.
    const auto kept = std::unique(programmes.begin(), programmes.end(),
                                  [](const GuideProgramme &previous, const GuideProgramme &programme) {
                                      return previous.channel == programme.channel &&
                                             programme.startSeconds < previous.stopSeconds;
                                  });
    dropped_ += programmes.end() - kept;
    programmes.erase(kept, programmes.end());
    programmes.shrink_to_fit();
    // Sorting has put each channel's programmes side by side, so the first one met marks where the
    // run begins. Programmes of channels 0, 0 and 2 give channel 0 start 0 and count 2, channel 1
    // count 0, and channel 2 start 2 and count 1.
    for (size_t i = 0; i < programmes.size(); ++i) {
        GuideChannel &c = index_.channels_[static_cast<size_t>(programmes[i].channel)];
        if (c.programmeCount == 0) {
            c.firstProgramme = static_cast<quint32>(i);
        }
        ++c.programmeCount;
    }
    index_.strings_.squeeze();
    index_.buildLookup();
    // The index is moved out, so the builder is used up after this.
    return std::move(index_);
}
