#pragma once

#include "channelcatalogue.h"
#include "delayedtask.h"
#include "playlistentry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class PlayerModel;

// The channels in the order the user sees them (the list with its search and filters applied).
class ChannelSequence {
public:
    virtual ~ChannelSequence();
    virtual qsizetype channelCount() const = 0;
    // 0 <= index < channelCount().
    virtual PlaylistEntry channelAt(qsizetype index) const = 0;
    // Single members of a channel, which a sequence may give without making the whole entry.
    virtual QUuid channelID(qsizetype index) const { return channelAt(index).id; }
    virtual QString channelURL(qsizetype index) const { return channelAt(index).url; }
    virtual std::optional<QString> channelNumber(qsizetype index) const
    {
        return channelAt(index).channelNumber;
    }
};

// A plain list of entries as a sequence; the list must outlive it.
class PlaylistChannels final : public ChannelSequence {
public:
    explicit PlaylistChannels(const ChannelCatalogue &entries)
        : entries_(&entries)
    {
    }
    // Not over a list made for the call, which would be gone before the sequence.
    explicit PlaylistChannels(const ChannelCatalogue &&) = delete;
    qsizetype channelCount() const override { return entries_->size(); }
    PlaylistEntry channelAt(qsizetype index) const override { return entries_->at(index); }
    QUuid channelID(qsizetype index) const override { return entries_->id(index); }
    QString channelURL(qsizetype index) const override { return entries_->url(index); }
    std::optional<QString> channelNumber(qsizetype index) const override
    {
        return entries_->channelNumber(index);
    }

private:
    const ChannelCatalogue *entries_;
};

enum class ChannelDirection { next, previous };

// The place one step from `current` in a sequence of `count` channels, wrapping at both ends. From
// no current place (nothing of the sequence plays) the next channel is the first and the previous
// the last. Nothing for an empty sequence.
std::optional<qsizetype> steppedChannelIndex(qsizetype count, std::optional<qsizetype> current,
                                             ChannelDirection direction);

// The channel a typed number names: the first whose own channel number is `number`, otherwise the
// one at that place (from 1). Nothing when neither exists.
std::optional<qsizetype> channelIndexForNumber(const ChannelSequence &channels, int number);

// Changes channels the way a television does: next, previous, the channel before, and a typed number
// that plays after a pause without another digit. Every channel it starts, a row chosen in the list
// included, goes through playChannel(), so it knows which channel plays and which played before.
//
// The sequence stepped through is the visible one set by the channel list; without one it is the
// model's whole playlist. Stepping starts from the channel playing now, found by its identity in the
// sequence (and by its address when that row is not shown).
//
// Main thread only. Made and owned by the player model; the visible sequence must be withdrawn
// (setVisibleChannels(nullptr)) before it goes.
class ChannelZapper final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player model makes its channel zapper")
    // Whether a channel list is loaded, so that stepping has somewhere to go.
    Q_PROPERTY(bool canZap READ canZap NOTIFY canZapChanged)
    // "Channel 12" while a number is being typed; empty otherwise.
    Q_PROPERTY(QString numberEntryText READ numberEntryText NOTIFY numberEntryTextChanged)

public:
    // The pause after the last digit before the number plays.
    static constexpr std::chrono::milliseconds numberEntryDelay{1500};
    // Longer numbers than this are not channel numbers: later digits are ignored.
    static constexpr int maximumNumberDigits = 5;

    ChannelZapper(PlayerModel &model, TaskScheduler &scheduler, QObject *parent = nullptr);
    ~ChannelZapper() override;

    void setVisibleChannels(const ChannelSequence *channels);

    bool canZap() const;
    QString numberEntryText() const;
    bool isEnteringNumber() const { return !typedDigits_.isEmpty(); }

    // Plays `entry` as a live stream with its own request headers, and remembers it as the channel
    // playing (the one playing before becomes the "last channel").
    void playChannel(const PlaylistEntry &entry);
    Q_INVOKABLE void nextChannel() { step(ChannelDirection::next); }
    Q_INVOKABLE void previousChannel() { step(ChannelDirection::previous); }
    // Back to the channel played before this one; while no channel plays, to the last one played.
    Q_INVOKABLE void lastChannel();

    // A digit typed (0 to 9): shown at once, played numberEntryDelay after the last one.
    void enterDigit(int digit);
    void cancelNumberEntry();

    // The channel last started through here, while it is still the model's source to play (also
    // after it failed or was stopped; no longer once something else was opened).
    std::optional<PlaylistEntry> playingChannel() const;

signals:
    void canZapChanged();
    void numberEntryTextChanged();
    // A channel was started through here, just after the model took it.
    void channelStarted(const PlaylistEntry &entry);

private:
    const ChannelSequence &channels() const;
    std::optional<qsizetype> playingIndex() const;
    void step(ChannelDirection direction);
    void playTypedNumber();

    PlayerModel &model_;
    DelayedTask numberEntryTask_;
    PlaylistChannels wholePlaylist_;
    const ChannelSequence *visible_ = nullptr;
    std::optional<PlaylistEntry> current_;
    std::optional<PlaylistEntry> previous_;
    QString typedDigits_;
    bool couldZap_ = false;
};
