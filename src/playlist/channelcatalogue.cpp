#include "channelcatalogue.h"

#include <QLatin1StringView>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace {

// Bytes in one malloc() block. Growing and shrinking go through realloc(), which moves the pages of a
// large block (its own mapping) rather than copying them: reserving for the largest list a text
// could give and giving the rest back afterwards costs nothing.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer &) = delete;
    ByteBuffer &operator=(const ByteBuffer &) = delete;
    ~ByteBuffer() { std::free(data_); }

    const char *data() const noexcept { return data_; }
    size_t size() const noexcept { return size_; }

    void reserve(size_t capacity)
    {
        if (capacity > capacity_)
            reallocate(capacity);
    }
    void shrinkToFit()
    {
        if (size_ < capacity_)
            reallocate(size_);
    }
    // Room for `count` more bytes, which the caller fills.
    char *grow(size_t count)
    {
        if (size_ + count > capacity_)
            reallocate(std::max(size_ + count, capacity_ + capacity_ / 2 + 64));
        char *const at = data_ + size_;
        size_ += count;
        return at;
    }
    void push_back(char c) { *grow(1) = c; }
    void truncate(size_t size) noexcept { size_ = std::min(size, size_); }
    void append(const char *from, size_t count)
    {
        if (count > 0)
            std::memcpy(grow(count), from, count);
    }

private:
    void reallocate(size_t capacity)
    {
        if (capacity == 0) {
            std::free(data_);
            data_ = nullptr;
        } else {
            auto *moved = static_cast<char *>(std::realloc(data_, capacity));
            if (!moved)
                throw std::bad_alloc();
            data_ = moved;
        }
        capacity_ = capacity;
    }

    char *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Which optional members an entry has, each of which then has a text (or a number) of its own
// after the address.
enum Flag : std::uint32_t {
    hasLogo = 1,
    hasTvgID = 2,
    hasTvgName = 4,
    hasChannelNumber = 8,
    hasRequestHeaders = 16,
};

// The most address beginnings and header lists looked up by their text. Lists share a few of
// each (a server's, a provider's headers) or none at all, where every address has a directory of
// its own: past this many, an entry keeps the rest of its address (or its own header list) rather
// than growing a table of texts used once each.
constexpr std::uint32_t maximumSharedValues = 16 * 1024;

// The leading part of an address that other addresses of a list are likely to share: everything up
// to the last "/" before any query or fragment ("http://host:8080/live/user/pass/"). 0 when there is
// none or when it holds a character from U+0100 up (shared beginnings are one byte a character).
qsizetype sharedPrefixLength(QStringView address) noexcept
{
    qsizetype slash = -1;
    qsizetype wide = address.size();
    for (qsizetype i = 0; i < address.size(); ++i) {
        const char16_t c = address[i].unicode();
        if (c == u'?' || c == u'#')
            break;
        if (c == u'/')
            slash = i;
        else if (c >= 0x100 && wide == address.size())
            wide = i;
    }
    // "http://" alone is no prefix worth a number.
    return slash >= 8 && wide > slash ? slash + 1 : 0;
}

qsizetype sharedPrefixLength(QLatin1StringView address) noexcept
{
    size_t end = static_cast<size_t>(address.size());
    for (const char stop : {'?', '#'}) {
        if (const void *at = std::memchr(address.data(), stop, end))
            end = static_cast<size_t>(static_cast<const char *>(at) - address.data());
    }
    const void *slash = memrchr(address.data(), '/', end);
    const qsizetype at = slash ? static_cast<const char *>(slash) - address.data() : -1;
    return at >= 8 ? at + 1 : 0;
}

// Hashes std::string keys and finds them by std::string_view, without making a string to look up.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};
using StringIDs = std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>>;

// A number in seven-bit groups, low group first, the top bit saying another group follows.
void appendNumber(ByteBuffer &out, std::uint64_t value)
{
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

std::uint64_t readNumber(const char *&at) noexcept
{
    std::uint64_t value = 0;
    int shift = 0;
    while (true) {
        const auto byte = static_cast<unsigned char>(*at++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return value;
        shift += 7;
    }
}

// A text: its length in characters and whether it takes two bytes a character, then the
// characters. Two-byte texts start at an even offset (after a padding byte when needed), so that
// they can be read in place.
void appendUtf16Text(ByteBuffer &out, QStringView text)
{
    // Written one byte a character, and again two bytes a character when a character needs that.
    const size_t start = out.size();
    appendNumber(out, static_cast<std::uint64_t>(text.size()) << 1);
    char *at = out.grow(static_cast<size_t>(text.size()));
    const auto *const units = reinterpret_cast<const char16_t *>(text.utf16());
    char16_t high = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        high |= units[i];
        at[i] = static_cast<char>(units[i]);
    }
    if (high < 0x100)
        return;
    out.truncate(start);
    appendNumber(out, static_cast<std::uint64_t>(text.size()) << 1 | 1);
    if (out.size() % 2 != 0)
        out.push_back('\0');
    out.append(reinterpret_cast<const char *>(text.utf16()), static_cast<size_t>(text.size()) * 2);
}

void appendLatin1Text(ByteBuffer &out, QLatin1StringView text)
{
    appendNumber(out, static_cast<std::uint64_t>(text.size()) << 1);
    out.append(text.data(), static_cast<size_t>(text.size()));
}

bool isAscii(QByteArrayView bytes) noexcept
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-8 text, ASCII copied as it is.
QString fromUtf8(QUtf8StringView text)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text.data(), text.size()));
}

void appendText(ByteBuffer &out, QAnyStringView text)
{
    text.visit([&](auto view) {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QLatin1StringView>) {
            appendLatin1Text(out, view);
        } else if constexpr (std::is_same_v<View, QStringView>) {
            appendUtf16Text(out, view);
        } else {
            const QByteArrayView bytes(view.data(), view.size());
            if (isAscii(bytes))
                appendLatin1Text(out, QLatin1StringView(bytes));
            else
                appendUtf16Text(out, fromUtf8(view));
        }
    });
}

QAnyStringView readText(const char *&at, const char *base) noexcept
{
    const std::uint64_t header = readNumber(at);
    const auto length = static_cast<qsizetype>(header >> 1);
    if ((header & 1) == 0) {
        const QLatin1StringView text(at, length);
        at += length;
        return text;
    }
    if ((at - base) % 2 != 0)
        ++at;
    const QStringView text(reinterpret_cast<const char16_t *>(at), length);
    at += length * 2;
    return text;
}

} // namespace

struct ChannelCatalogue::Data {
    std::vector<Record> records;
    ByteBuffer texts;
    // Shared address beginnings, one after another in one buffer, one byte a character.
    ByteBuffer prefixTexts;
    std::vector<std::uint32_t> prefixStarts{0};
    std::vector<QList<PlaylistRequestHeader>> headerLists;
    QStringList groups;
    QStringList countries;
    QHash<QString, ValueID> groupIDs;
    QHash<QString, ValueID> countryIDs;

    QLatin1StringView prefix(std::uint64_t id) const noexcept
    {
        const std::uint32_t begin = prefixStarts[id - 1];
        return QLatin1StringView(prefixTexts.data() + begin, prefixStarts[id] - begin);
    }

    // Where a member of an entry starts among its texts (the logo's place when it has none).
    enum class Member { name, address, logo, tvgID };
    const char *memberAt(const Record &record, Member member) const noexcept
    {
        const char *const base = texts.data();
        const char *at = base + record.texts;
        if (member == Member::name)
            return at;
        readText(at, base);
        if (member == Member::address)
            return at;
        readNumber(at);
        readText(at, base);
        if (member == Member::logo)
            return at;
        if (record.flags & hasLogo) {
            readNumber(at);
            readText(at, base);
        }
        return at;
    }

    // An address or logo: the number of its shared beginning (0 for none), then the rest.
    QString readAddress(const char *&at) const
    {
        const std::uint64_t prefixID = readNumber(at);
        const QAnyStringView rest = readText(at, texts.data());
        if (prefixID == 0)
            return rest.toString();
        const QLatin1StringView start = prefix(prefixID);
        QString address;
        address.reserve(start.size() + rest.size());
        address.append(start);
        rest.visit([&](auto view) {
            // Stored texts are never UTF-8.
            if constexpr (!std::is_same_v<decltype(view), QUtf8StringView>)
                address.append(view);
        });
        return address;
    }

    static const Data &empty()
    {
        static const Data data;
        return data;
    }
};

// --- Builder ---

struct ChannelCatalogue::Builder::State {
    std::shared_ptr<Data> data = std::make_shared<Data>();
    StringIDs prefixIDs;
    StringIDs headerListIDs;
    // Entries one after another mostly share the beginning of the entry before.
    std::string recentPrefix;
    std::uint32_t recentPrefixID = 0;
    // Once the table is full, how often an address still finds its beginning there.
    std::uint32_t lookupsSinceFull = 0;
    std::uint32_t hitsSinceFull = 0;

    // Whether to look an address's beginning up in the table: always while the table grows, and
    // afterwards while one lookup in sixteen still finds one.
    bool prefixLookupsPay()
    {
        if (prefixIDs.size() < maximumSharedValues)
            return true;
        ++lookupsSinceFull;
        return lookupsSinceFull < 4096 || hitsSinceFull * 16 >= lookupsSinceFull;
    }
    // Lists give most entries the same headers as the entry before.
    std::uint32_t recentHeaderListID = 0;
    QList<PlaylistRequestHeader> recentHeaderList;

    ValueID valueID(QStringList &values, QHash<QString, ValueID> &ids, const std::optional<QString> &value)
    {
        if (!value)
            return 0;
        const auto found = ids.constFind(*value);
        if (found != ids.cend())
            return *found;
        values.append(*value);
        const auto id = static_cast<ValueID>(values.size());
        ids.insert(*value, id);
        return id;
    }

    // An address: Latin-1 or UTF-16 as it is, UTF-8 as Latin-1 when it is ASCII.
    void appendAddress(QAnyStringView address)
    {
        address.visit([&](auto view) {
            using View = decltype(view);
            if constexpr (std::is_same_v<View, QLatin1StringView> || std::is_same_v<View, QStringView>) {
                appendAddressText(view);
            } else {
                const QByteArrayView bytes(view.data(), view.size());
                if (isAscii(bytes))
                    appendAddressText(QLatin1StringView(bytes));
                else
                    appendAddressText(QStringView(fromUtf8(view)));
            }
        });
    }

    template <typename Text> void appendAddressText(Text address)
    {
        std::uint32_t id = 0;
        const qsizetype length = sharedPrefixLength(address);
        if (length > 0) {
            QVarLengthArray<char, 256> bytes;
            std::string_view key;
            if constexpr (std::is_same_v<Text, QStringView>) {
                bytes.resize(length);
                for (qsizetype i = 0; i < length; ++i)
                    bytes[i] = static_cast<char>(address[i].unicode());
                key = std::string_view(bytes.data(), static_cast<size_t>(length));
            } else {
                key = std::string_view(address.data(), static_cast<size_t>(length));
            }
            if (recentPrefixID != 0 && key == recentPrefix) {
                id = recentPrefixID;
            } else if (!prefixLookupsPay()) {
                // Nearly every address has a beginning of its own: it keeps it.
            } else if (const auto found = prefixIDs.find(key); found != prefixIDs.end()) {
                id = found->second;
                hitsSinceFull += prefixIDs.size() >= maximumSharedValues ? 1 : 0;
            } else if (prefixIDs.size() < maximumSharedValues) {
                data->prefixTexts.append(key.data(), key.size());
                data->prefixStarts.push_back(static_cast<std::uint32_t>(data->prefixTexts.size()));
                id = static_cast<std::uint32_t>(data->prefixStarts.size() - 1);
                prefixIDs.emplace(key, id);
            }
            if (id != 0 && id != recentPrefixID) {
                recentPrefix = key;
                recentPrefixID = id;
            }
        }
        appendNumber(data->texts, id);
        appendText(data->texts, QAnyStringView(id == 0 ? address : address.sliced(length)));
    }

    std::uint32_t headerListID(const QList<PlaylistRequestHeader> &headers)
    {
        if (recentHeaderListID != 0 && headers == recentHeaderList)
            return recentHeaderListID;
        std::string key;
        for (const PlaylistRequestHeader &header : headers) {
            key.append(header.name.constData(), static_cast<size_t>(header.name.size()));
            key.push_back('\0');
            key.append(header.value.constData(), static_cast<size_t>(header.value.size()));
            key.push_back('\0');
        }
        std::uint32_t id = 0;
        if (const auto found = headerListIDs.find(key); found != headerListIDs.end()) {
            id = found->second;
        } else {
            data->headerLists.push_back(headers);
            id = static_cast<std::uint32_t>(data->headerLists.size());
            if (headerListIDs.size() < maximumSharedValues)
                headerListIDs.emplace(std::move(key), id);
        }
        recentHeaderListID = id;
        recentHeaderList = headers;
        return id;
    }
};

ChannelCatalogue::Builder::Builder()
    : state_(std::make_unique<State>())
{
}

ChannelCatalogue::Builder::~Builder() = default;

void ChannelCatalogue::Builder::reserve(qsizetype entries, qsizetype textBytes)
{
    state_->data->records.reserve(static_cast<size_t>(entries));
    state_->data->texts.reserve(static_cast<size_t>(textBytes));
}

qsizetype ChannelCatalogue::Builder::size() const noexcept
{
    return static_cast<qsizetype>(state_->data->records.size());
}

bool ChannelCatalogue::Builder::append(const PlaylistEntry &entry)
{
    const auto view = [](const std::optional<QString> &text) {
        return text ? std::optional<QAnyStringView>(*text) : std::nullopt;
    };
    return append(EntryTexts{entry.id, entry.name, entry.url, view(entry.logoURL), entry.groupTitle,
                             entry.countryCode, view(entry.tvgID), view(entry.tvgName),
                             view(entry.channelNumber), entry.requestHeaders});
}

bool ChannelCatalogue::Builder::append(const EntryTexts &entry)
{
    Data &data = *state_->data;
    // Offsets are 32 bits; an entry's own texts stay below 2 GiB (a QString's limit is higher, but
    // the parser never makes a text near this size from one line of a list it can hold).
    if (data.texts.size() >= std::numeric_limits<std::uint32_t>::max() / 2)
        return false;
    Record record;
    record.id = entry.id;
    record.texts = static_cast<std::uint32_t>(data.texts.size());
    record.group = state_->valueID(data.groups, data.groupIDs, entry.groupTitle);
    record.country = state_->valueID(data.countries, data.countryIDs, entry.countryCode);
    appendText(data.texts, entry.name);
    state_->appendAddress(entry.url);
    if (entry.logoURL) {
        record.flags |= hasLogo;
        state_->appendAddress(*entry.logoURL);
    }
    const auto optionalText = [&](const std::optional<QAnyStringView> &text, Flag flag) {
        if (text) {
            record.flags |= flag;
            appendText(data.texts, *text);
        }
    };
    optionalText(entry.tvgID, hasTvgID);
    optionalText(entry.tvgName, hasTvgName);
    optionalText(entry.channelNumber, hasChannelNumber);
    if (!entry.requestHeaders.isEmpty()) {
        record.flags |= hasRequestHeaders;
        appendNumber(data.texts, state_->headerListID(entry.requestHeaders));
    }
    data.records.push_back(record);
    return true;
}

ChannelCatalogue ChannelCatalogue::Builder::finish()
{
    Data &data = *state_->data;
    // What was reserved for the densest lists and not used is given back.
    data.records.shrink_to_fit();
    data.texts.shrinkToFit();
    data.prefixTexts.shrinkToFit();
    data.prefixStarts.shrink_to_fit();
    ChannelCatalogue catalogue;
    catalogue.data_ = std::move(state_->data);
    state_ = std::make_unique<State>();
    return catalogue;
}

// --- ChannelCatalogue ---

ChannelCatalogue::ChannelCatalogue() = default;

ChannelCatalogue::ChannelCatalogue(const QList<PlaylistEntry> &entries)
{
    Builder builder;
    builder.reserve(entries.size(), entries.size() * 64);
    for (const PlaylistEntry &entry : entries)
        builder.append(entry);
    *this = builder.finish();
}

ChannelCatalogue::ChannelCatalogue(std::initializer_list<PlaylistEntry> entries)
    : ChannelCatalogue(QList<PlaylistEntry>(entries))
{
}

const std::vector<ChannelCatalogue::Record> &ChannelCatalogue::records() const noexcept
{
    return (data_ ? *data_ : Data::empty()).records;
}

PlaylistEntry ChannelCatalogue::at(qsizetype index) const
{
    const Data &data = *data_;
    const Record &record = data.records[static_cast<size_t>(index)];
    const char *const base = data.texts.data();
    const char *at = base + record.texts;
    PlaylistEntry entry;
    entry.id = record.id;
    entry.name = readText(at, base).toString();
    entry.url = data.readAddress(at);
    if (record.flags & hasLogo)
        entry.logoURL = data.readAddress(at);
    if (record.group != 0)
        entry.groupTitle = data.groups[record.group - 1];
    if (record.country != 0)
        entry.countryCode = data.countries[record.country - 1];
    if (record.flags & hasTvgID)
        entry.tvgID = readText(at, base).toString();
    if (record.flags & hasTvgName)
        entry.tvgName = readText(at, base).toString();
    if (record.flags & hasChannelNumber)
        entry.channelNumber = readText(at, base).toString();
    if (record.flags & hasRequestHeaders)
        entry.requestHeaders = data.headerLists[readNumber(at) - 1];
    return entry;
}

QList<PlaylistEntry> ChannelCatalogue::toList() const
{
    QList<PlaylistEntry> entries;
    entries.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        entries.append(at(i));
    return entries;
}

QAnyStringView ChannelCatalogue::name(qsizetype index) const noexcept
{
    const char *const base = data_->texts.data();
    const char *at = base + data_->records[static_cast<size_t>(index)].texts;
    return readText(at, base);
}

QString ChannelCatalogue::url(qsizetype index) const
{
    const char *at = data_->memberAt(data_->records[static_cast<size_t>(index)], Data::Member::address);
    return data_->readAddress(at);
}

std::optional<QString> ChannelCatalogue::logoURL(qsizetype index) const
{
    const Record &record = data_->records[static_cast<size_t>(index)];
    if ((record.flags & hasLogo) == 0)
        return std::nullopt;
    const char *at = data_->memberAt(record, Data::Member::logo);
    return data_->readAddress(at);
}

std::optional<QString> ChannelCatalogue::groupTitle(qsizetype index) const
{
    const ValueID id = groupID(index);
    return id == 0 ? std::nullopt : std::optional(data_->groups[id - 1]);
}

std::optional<QString> ChannelCatalogue::countryCode(qsizetype index) const
{
    const ValueID id = countryID(index);
    return id == 0 ? std::nullopt : std::optional(data_->countries[id - 1]);
}

std::optional<QString> ChannelCatalogue::tvgID(qsizetype index) const
{
    const Record &record = data_->records[static_cast<size_t>(index)];
    if ((record.flags & hasTvgID) == 0)
        return std::nullopt;
    const char *at = data_->memberAt(record, Data::Member::tvgID);
    return readText(at, data_->texts.data()).toString();
}

std::optional<QString> ChannelCatalogue::channelNumber(qsizetype index) const
{
    const Record &record = records()[static_cast<size_t>(index)];
    if ((record.flags & hasChannelNumber) == 0)
        return std::nullopt;
    return at(index).channelNumber;
}

qsizetype ChannelCatalogue::indexOf(const QUuid &id) const noexcept
{
    const std::vector<Record> &all = records();
    const auto found = std::find_if(all.begin(), all.end(), [&](const Record &r) { return r.id == id; });
    return found == all.end() ? -1 : static_cast<qsizetype>(found - all.begin());
}

qsizetype ChannelCatalogue::indexOfAddress(QStringView url) const
{
    for (qsizetype i = 0; i < size(); ++i) {
        if (this->url(i) == url)
            return i;
    }
    return -1;
}

void ChannelCatalogue::removeAddressesIf(const std::function<bool(const QString &url)> &isRemoved)
{
    std::vector<bool> removed(static_cast<size_t>(size()));
    bool any = false;
    for (qsizetype i = 0; i < size(); ++i) {
        removed[static_cast<size_t>(i)] = isRemoved(url(i));
        any = any || removed[static_cast<size_t>(i)];
    }
    if (!any)
        return;
    Builder builder;
    builder.reserve(size(), static_cast<qsizetype>(data_->texts.size()));
    for (qsizetype i = 0; i < size(); ++i) {
        if (!removed[static_cast<size_t>(i)])
            builder.append(at(i));
    }
    *this = builder.finish();
}

const QStringList &ChannelCatalogue::groups() const noexcept
{
    return (data_ ? *data_ : Data::empty()).groups;
}

const QStringList &ChannelCatalogue::countries() const noexcept
{
    return (data_ ? *data_ : Data::empty()).countries;
}

ChannelCatalogue::ValueID ChannelCatalogue::groupIDOf(const QString &group) const noexcept
{
    return data_ ? data_->groupIDs.value(group, 0) : 0;
}

ChannelCatalogue::ValueID ChannelCatalogue::countryIDOf(const QString &code) const noexcept
{
    return data_ ? data_->countryIDs.value(code, 0) : 0;
}

ChannelCatalogue::const_iterator ChannelCatalogue::begin() const noexcept
{
    return {this, 0};
}

ChannelCatalogue::const_iterator ChannelCatalogue::end() const noexcept
{
    return {this, size()};
}

ChannelCatalogue::const_iterator ChannelCatalogue::cbegin() const noexcept
{
    return begin();
}

ChannelCatalogue::const_iterator ChannelCatalogue::cend() const noexcept
{
    return end();
}

bool operator==(const ChannelCatalogue &a, const ChannelCatalogue &b)
{
    if (a.data_ == b.data_)
        return true;
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}
