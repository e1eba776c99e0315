#pragma once

#include "playlistentry.h"

#include <QAnyStringView>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

// The entries of a loaded channel list, kept compact: a list of half a million channels is held
// in little more memory than its text.
//
// Every entry's own texts (name, the part of its address after a shared prefix, logo, guide keys)
// follow one another in one buffer, each one byte a character when all of its characters are
// below U+0100 and two bytes a character otherwise; a fixed record per entry says where its texts
// start and which shared values it has. Categories, countries, request header lists and the
// leading parts of addresses and logos ("http://host:port/live/user/pass/") repeat across a list
// and are stored once, the entries naming them by number. A PlaylistEntry is made on demand for one
// entry (to play it, to star it, to match it to a guide).
//
// Searching and filtering read the stored texts in place: name() gives a view of an entry's name,
// and categories and countries are numbers an entry is compared by.
//
// Immutable once built; copies share the data, so it may pass between threads freely.
class ChannelCatalogue {
public:
    class Builder;
    class const_iterator;

    // Shared values are numbered from 1; 0 is "none".
    using ValueID = std::uint32_t;

    ChannelCatalogue();
    // A list written out entry by entry (tests, small lists).
    ChannelCatalogue(const QList<PlaylistEntry> &entries); // NOLINT(google-explicit-constructor)
    ChannelCatalogue(std::initializer_list<PlaylistEntry> entries);

    qsizetype size() const noexcept { return static_cast<qsizetype>(records().size()); }
    qsizetype count() const noexcept { return size(); }
    bool isEmpty() const noexcept { return size() == 0; }

    // The whole entry at `index` (0 <= index < size()).
    PlaylistEntry at(qsizetype index) const;
    PlaylistEntry operator[](qsizetype index) const { return at(index); }
    PlaylistEntry first() const { return at(0); }
    PlaylistEntry last() const { return at(size() - 1); }
    QList<PlaylistEntry> toList() const;

    // --- Single members, without making the whole entry ---
    QAnyStringView name(qsizetype index) const noexcept;
    QString url(qsizetype index) const;
    QUuid id(qsizetype index) const noexcept { return records()[static_cast<size_t>(index)].id; }
    std::optional<QString> logoURL(qsizetype index) const;
    std::optional<QString> groupTitle(qsizetype index) const;
    std::optional<QString> countryCode(qsizetype index) const;
    std::optional<QString> tvgID(qsizetype index) const;
    std::optional<QString> channelNumber(qsizetype index) const;
    ValueID groupID(qsizetype index) const noexcept { return records()[static_cast<size_t>(index)].group; }
    ValueID countryID(qsizetype index) const noexcept
    {
        return records()[static_cast<size_t>(index)].country;
    }
    // The entry whose identity is `id`, -1 for none.
    qsizetype indexOf(const QUuid &id) const noexcept;
    // The first entry whose address is `url`, -1 for none.
    qsizetype indexOfAddress(QStringView url) const;

    // Drops the entries for whose address `isRemoved` holds; the others keep their order and identity.
    void removeAddressesIf(const std::function<bool(const QString &url)> &isRemoved);

    // The distinct categories and country codes of the list; groups()[id - 1] is the category
    // numbered `id`. A category may be empty text; "none" has no number.
    const QStringList &groups() const noexcept;
    const QStringList &countries() const noexcept;
    // The number of a category or country code, 0 when no entry has it.
    ValueID groupIDOf(const QString &group) const noexcept;
    ValueID countryIDOf(const QString &code) const noexcept;

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;
    const_iterator cbegin() const noexcept;
    const_iterator cend() const noexcept;

    friend bool operator==(const ChannelCatalogue &a, const ChannelCatalogue &b);

private:
    struct Record {
        QUuid id;
        std::uint32_t texts = 0; // where the entry's texts start in the buffer
        ValueID group = 0;
        ValueID country = 0;
        std::uint32_t flags = 0;
    };
    struct Data;

    const std::vector<Record> &records() const noexcept;

    std::shared_ptr<const Data> data_;
};

// Walks the entries, each made as it is reached.
class ChannelCatalogue::const_iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = PlaylistEntry;
    using difference_type = qsizetype;
    using pointer = void;
    using reference = PlaylistEntry;

    const_iterator() = default;
    const_iterator(const ChannelCatalogue *catalogue, qsizetype index)
        : catalogue_(catalogue)
        , index_(index)
    {
    }
    PlaylistEntry operator*() const { return catalogue_->at(index_); }
    const_iterator &operator++()
    {
        ++index_;
        return *this;
    }
    const_iterator operator++(int)
    {
        const_iterator before = *this;
        ++index_;
        return before;
    }
    friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.index_ == b.index_; }

private:
    const ChannelCatalogue *catalogue_ = nullptr;
    qsizetype index_ = 0;
};

// Puts a catalogue together one entry at a time. Thread: one at a time.
class ChannelCatalogue::Builder {
public:
    // An entry as a parser reads it: its texts are views, valid for the call, of Latin-1, UTF-16
    // or valid UTF-8 text (a leading U+FEFF kept as a character), so that the entry's texts go into
    // the catalogue without a QString made for each.
    struct EntryTexts {
        QUuid id;
        QAnyStringView name;
        QAnyStringView url;
        std::optional<QAnyStringView> logoURL;
        std::optional<QString> groupTitle;
        std::optional<QString> countryCode;
        std::optional<QAnyStringView> tvgID;
        std::optional<QAnyStringView> tvgName;
        std::optional<QAnyStringView> channelNumber;
        QList<PlaylistRequestHeader> requestHeaders;
    };

    Builder();
    ~Builder();
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;

    void reserve(qsizetype entries, qsizetype textBytes);
    qsizetype size() const noexcept;
    // False once the buffer is full (2 GiB of text): the entry was not taken.
    bool append(const PlaylistEntry &entry);
    bool append(const EntryTexts &entry);
    ChannelCatalogue finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};
