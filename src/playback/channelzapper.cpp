/*
 * Turns stepping, typed numbers and chosen rows into calls of playChannel(), which records
 * current_ and previous_ and hands the stream to the player model. step() and playTypedNumber()
 * look up an index in channels(), the visible sequence or else the whole playlist. Whether a
 * channel still plays is not stored: playingChannel() compares current_ with the model's source
 * each time it is asked. Digits gather in typedDigits_ until the delayed task fires or another
 * channel change cancels them.
 */
#include "channelzapper.h"

#include "playermodel.h"

namespace {

// The channel number the list gives an entry (tvg-chno), when it is a whole number.
std::optional<int> listedChannelNumber(const std::optional<QString> &channelNumber)
{
    if (!channelNumber) {
        return std::nullopt;
    }
    bool isNumber = false;
    const int number = channelNumber->toInt(&isNumber);
    return isNumber ? std::optional<int>(number) : std::nullopt;
}

// What the list asks to be sent with the entry's stream requests.
ItemRequestHeaders itemRequestHeaders(const PlaylistEntry &entry)
{
    ItemRequestHeaders headers;
    headers.reserve(entry.requestHeaders.size());
    for (const PlaylistRequestHeader &header : entry.requestHeaders) {
        headers.append(ItemRequestHeader{header.name, header.value});
    }
    return headers;
}

} // namespace

ChannelSequence::~ChannelSequence() = default;

std::optional<qsizetype> steppedChannelIndex(qsizetype count, std::optional<qsizetype> current,
                                             ChannelDirection direction)
{
    if (count <= 0) {
        return std::nullopt;
    }
    if (!current || *current < 0 || *current >= count) {
        return direction == ChannelDirection::next ? 0 : count - 1;
    }
    // Going back adds count - 1 instead of subtracting 1, so the remainder cannot be negative:
    // with 5 channels, previous from 0 gives (0 + 4) % 5 = 4.
    const qsizetype offset = direction == ChannelDirection::next ? 1 : count - 1;
    return (*current + offset) % count;
}

std::optional<qsizetype> channelIndexForNumber(const ChannelSequence &channels, int number)
{
    if (number < 0) {
        return std::nullopt;
    }
    const qsizetype count = channels.channelCount();
    for (qsizetype i = 0; i < count; ++i) {
        // An entry without a whole number yields an empty optional, which equals no int. In a list
        // numbered 101, 102, 103, typing 3 matches nothing here and falls through to the third
        // place, index 2.
        if (listedChannelNumber(channels.channelNumber(i)) == number) {
            return i;
        }
    }
    if (number >= 1 && number <= count) {
        return number - 1;
    }
    return std::nullopt;
}

ChannelZapper::ChannelZapper(PlayerModel &model, TaskScheduler &scheduler, QObject *parent)
    : QObject(parent)
    , model_(model)
    , numberEntryTask_(scheduler)
    , wholePlaylist_(model.playlist())
{
    // Remembered so that canZapChanged goes out only when the playlist turns from empty to filled
    // or back, not on each reload.
    couldZap_ = canZap();
    connect(&model_, &PlayerModel::playlistChanged, this, [this] {
        if (couldZap_ != canZap()) {
            couldZap_ = canZap();
            emit canZapChanged();
        }
    });
}

ChannelZapper::~ChannelZapper() = default;

void ChannelZapper::setVisibleChannels(const ChannelSequence *channels)
{
    visible_ = channels;
}

const ChannelSequence &ChannelZapper::channels() const
{
    return visible_ ? *visible_ : wholePlaylist_;
}

bool ChannelZapper::canZap() const
{
    return !model_.playlist().isEmpty();
}

QString ChannelZapper::numberEntryText() const
{
    return typedDigits_.isEmpty() ? QString() : QStringLiteral("Channel ") + typedDigits_;
}

std::optional<PlaylistEntry> ChannelZapper::playingChannel() const
{
    const std::optional<LastPlayableSource> &source = model_.lastPlayableSource();
    const auto *media = source ? std::get_if<LastPlayableSource::Media>(&source->source) : nullptr;
    // A channel that failed or was stopped is still where stepping starts from.
    if (!current_ || !media || media->url != QUrl(current_->url)) {
        return std::nullopt;
    }
    return current_;
}

std::optional<qsizetype> ChannelZapper::playingIndex() const
{
    const std::optional<PlaylistEntry> playing = playingChannel();
    if (!playing) {
        return std::nullopt;
    }
    const ChannelSequence &sequence = channels();
    const qsizetype count = sequence.channelCount();
    for (qsizetype i = 0; i < count; ++i) {
        if (sequence.channelID(i) == playing->id) {
            return i;
        }
    }
    // A list loaded again gives its entries new identities; the address still tells the place.
    for (qsizetype i = 0; i < count; ++i) {
        if (sequence.channelURL(i) == playing->url) {
            return i;
        }
    }
    return std::nullopt;
}

void ChannelZapper::playChannel(const PlaylistEntry &entry)
{
    cancelNumberEntry();
    const std::optional<PlaylistEntry> playing = playingChannel();
    // Starting the same channel again leaves previous_ alone, so lastChannel() still has somewhere
    // to go. After A then B, previous_ is A; going back plays A and makes B the previous one, so
    // repeated calls alternate. If something else was opened since, current_ is still the last
    // channel and takes that place.
    if (playing && playing->id != entry.id) {
        previous_ = playing;
    } else if (!playing && current_ && current_->id != entry.id) {
        previous_ = current_;
    }
    // Set before play(), so that playingChannel() asked during that call compares the model's
    // source with the new entry.
    current_ = entry;
    model_.play(QUrl(entry.url), entry.name, true, itemRequestHeaders(entry));
    emit channelStarted(entry);
}

void ChannelZapper::step(ChannelDirection direction)
{
    cancelNumberEntry();
    const ChannelSequence &sequence = channels();
    if (const std::optional<qsizetype> index =
            steppedChannelIndex(sequence.channelCount(), playingIndex(), direction)) {
        // A copy: playing may change the sequence under it.
        const PlaylistEntry entry = sequence.channelAt(*index);
        playChannel(entry);
    }
}

void ChannelZapper::lastChannel()
{
    cancelNumberEntry();
    if (playingChannel()) {
        if (previous_) {
            // The copy is needed: playChannel() takes a reference and overwrites previous_ before
            // it reads the entry, so *previous_ passed directly would turn into the channel being
            // left.
            const PlaylistEntry entry = *previous_;
            playChannel(entry);
        }
    } else if (current_) {
        const PlaylistEntry entry = *current_;
        playChannel(entry);
    }
}

void ChannelZapper::enterDigit(int digit)
{
    if (digit < 0 || digit > 9 || !canZap()) {
        return;
    }
    // At most five digits keeps the number well within int. A further digit is dropped from the
    // text but still schedules the task again.
    if (typedDigits_.size() < maximumNumberDigits) {
        typedDigits_ += QChar(u'0' + digit);
        emit numberEntryTextChanged();
    }
    numberEntryTask_.schedule(numberEntryDelay, [this] { playTypedNumber(); });
}

void ChannelZapper::cancelNumberEntry()
{
    numberEntryTask_.cancel();
    if (!typedDigits_.isEmpty()) {
        typedDigits_.clear();
        emit numberEntryTextChanged();
    }
}

void ChannelZapper::playTypedNumber()
{
    // Read before cancelNumberEntry() clears the digits. The entry ends even when the number names
    // no channel, and the current one then plays on.
    const int number = typedDigits_.toInt();
    cancelNumberEntry();
    const ChannelSequence &sequence = channels();
    if (const std::optional<qsizetype> index = channelIndexForNumber(sequence, number)) {
        const PlaylistEntry entry = sequence.channelAt(*index);
        playChannel(entry);
    }
}
