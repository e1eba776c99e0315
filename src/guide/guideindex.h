#pragma once

#include "guidestrings.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

// One programme of a guide channel. Times are seconds since 1970 in UTC; stop is after start.
struct GuideProgramme {
    qint64 startSeconds = 0;
    qint64 stopSeconds = 0;
    qint32 channel = 0;
    quint32 title = 0;       // in the index's strings
    quint32 description = 0; // 0 when there is none
};

// One channel of a guide, with the run of programmes that belong to it.
struct GuideChannel {
    quint32 id = 0;          // the channel's id as the guide writes it, in the index's strings
    quint32 displayName = 0; // its first display name
    quint32 firstProgramme = 0;
    quint32 programmeCount = 0;
};

// What a playlist's channel offers to be found by in a guide.
struct GuideChannelKey {
    QString tvgID;
    QString tvgName;
    QString name;
};

// The programme on now and the one after it, as positions in the index's programmes.
struct NowNext {
    std::optional<quint32> now;
    std::optional<quint32> next;
    friend bool operator==(const NowNext &, const NowNext &) = default;
};

// The programme on at `timeSeconds` among `programmes` (sorted by start, not overlapping) and the one
// after it: a binary search, O(log n). Positions are relative to `programmes`.
NowNext nowNextIn(std::span<const GuideProgramme> programmes, qint64 timeSeconds);

// A guide kept for the channels of one playlist: compact arrays, programmes sorted by channel and
// then start, texts kept once. Built by GuideIndexBuilder, or read back from the cache.
//
// Immutable once built; any thread may read it. Shared between threads as
// std::shared_ptr<const GuideIndex>.
class GuideIndex {
public:
    GuideIndex() = default;
    GuideIndex(GuideIndex &&) noexcept = default;
    GuideIndex &operator=(GuideIndex &&) noexcept = default;

    const std::vector<GuideChannel> &channels() const { return channels_; }
    const std::vector<GuideProgramme> &programmes() const { return programmes_; }
    const GuideStrings &strings() const { return strings_; }
    QString text(quint32 id) const { return strings_.text(id); }

    std::span<const GuideProgramme> programmesOf(qint32 channel) const;
    // Now and next of a channel, as positions in programmes().
    NowNext nowNext(qint32 channel, qint64 timeSeconds) const;

    // The guide channel of each key in order, or -1 where none matches: the tvg-id among the
    // channels' ids, else the tvg-name, else the name, among their display names (a tvg-name that
    // names no channel leaves the name to try).
    std::vector<qint32> match(const QList<GuideChannelKey> &keys) const;

    // When the guide was read (seconds since 1970, UTC).
    qint64 readAtSeconds() const { return readAtSeconds_; }

private:
    friend class GuideIndexBuilder;
    friend struct GuideCacheAccess;
    void buildLookup();

    GuideStrings strings_;
    std::vector<GuideChannel> channels_;
    std::vector<GuideProgramme> programmes_;
    // Display names of each channel beyond the first, for matching.
    std::vector<std::pair<qint32, quint32>> otherDisplayNames_;
    QHash<QString, qint32> channelByIDKey_;
    QHash<QString, qint32> channelByNameKey_;
    qint64 readAtSeconds_ = 0;
};

// Gathers a guide's channels and programmes as the reader meets them, keeping only what a playlist
// can show: channels that some key may match and their programmes that overlap the window. Without
// keys it keeps every channel.
//
// One thread.
class GuideIndexBuilder {
public:
    struct Window {
        qint64 fromSeconds = 0;
        qint64 toSeconds = 0;
    };
    // The window a guide is kept for when read at `nowSeconds`: from 12 hours before to 7 days after.
    static Window windowAround(qint64 nowSeconds);

    GuideIndexBuilder(std::optional<QList<GuideChannelKey>> keys, Window window, qint64 readAtSeconds);

    // A <channel> with its id and display names (UTF-8). A repeated id adds its names to the first.
    void addChannel(QByteArrayView id, std::span<const QByteArrayView> displayNames);
    // A <programme>; dropped when its channel is not kept, its times are not times, its stop is not
    // after its start, or it lies outside the window.
    void addProgramme(QByteArrayView channelID, QByteArrayView start, QByteArrayView stop,
                      QByteArrayView title, QByteArrayView description);

    qsizetype droppedProgrammes() const { return dropped_; }
    // Sorts and hands over the index; the builder is spent.
    GuideIndex finish();

private:
    std::optional<qint32> keptChannel(QByteArrayView id, bool mayCreate);

    bool keepsEverything_ = false;
    QSet<QString> idKeys_;
    QSet<QString> nameKeys_;
    Window window_;
    GuideIndex index_;
    QHash<QString, qint32> channelByIDKey_;
    // The channel of the previous programme, which is almost always the next one's too.
    QByteArray lastChannelID_;
    std::optional<qint32> lastChannel_;
    qsizetype dropped_ = 0;
};
