#include "channellistmodel.h"

#include "countrynames.h"
#include "textsearch.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString otherCountry = u"Other"_s;

QCollator caseInsensitiveCollator()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

bool passesFilter(const std::optional<QString> &value, const std::optional<QString> &filter)
{
    return !filter || value == filter;
}

} // namespace

QString channelMetadata(const QString &countryName, const std::optional<QString> &groupTitle)
{
    if (!groupTitle || groupTitle->isEmpty())
        return countryName;
    if (countryName == otherCountry)
        return *groupTitle;
    return countryName + u"  \u00B7  "_s + *groupTitle;
}

QString channelCountryName(const std::optional<QString> &countryCode)
{
    return countryCode ? englishCountryName(*countryCode) : otherCountry;
}

std::vector<qsizetype> filteredPlaylist(const QList<PlaylistEntry> &playlist, QStringView search,
                                        const std::optional<QString> &countryCode,
                                        const std::optional<QString> &category)
{
    const QStringView query = search.trimmed();
    const CaseInsensitiveMatcher matcher(query);
    std::vector<qsizetype> rows;
    rows.reserve(static_cast<size_t>(playlist.size()));
    for (qsizetype i = 0; i < playlist.size(); ++i) {
        const PlaylistEntry &entry = playlist[i];
        if (!passesFilter(entry.countryCode, countryCode) || !passesFilter(entry.groupTitle, category))
            continue;
        // The name first, then the category.
        if (query.isEmpty() || matcher.isFoundIn(entry.name) ||
            (entry.groupTitle && matcher.isFoundIn(*entry.groupTitle)))
            rows.push_back(i);
    }
    return rows;
}

QStringList playlistCountryCodes(const QList<PlaylistEntry> &playlist)
{
    QSet<QString> seen;
    for (const PlaylistEntry &entry : playlist) {
        if (entry.countryCode)
            seen.insert(*entry.countryCode);
    }
    struct Country {
        QString code;
        QString name;
    };
    std::vector<Country> countries;
    countries.reserve(static_cast<size_t>(seen.size()));
    for (const QString &code : seen)
        countries.push_back({code, englishCountryName(code)});
    const QCollator collator = caseInsensitiveCollator();
    std::sort(countries.begin(), countries.end(),
              [&](const Country &a, const Country &b) { return collator.compare(a.name, b.name) < 0; });
    QStringList codes;
    codes.reserve(static_cast<qsizetype>(countries.size()));
    for (Country &country : countries)
        codes.append(std::move(country.code));
    return codes;
}

QStringList playlistCategories(const QList<PlaylistEntry> &playlist)
{
    QSet<QString> seen;
    for (const PlaylistEntry &entry : playlist) {
        if (entry.groupTitle && !entry.groupTitle->isEmpty())
            seen.insert(*entry.groupTitle);
    }
    QStringList categories(seen.cbegin(), seen.cend());
    const QCollator collator = caseInsensitiveCollator();
    std::sort(categories.begin(), categories.end(),
              [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return categories;
}

ChannelListModel::ChannelListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ChannelListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : filteredCount();
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    const PlaylistEntry *entry = entryAt(index.row());
    if (!entry || index.column() != 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return entry->name;
    case URLRole:
        return QUrl(entry->url);
    case LogoURLRole:
        return entry->logoURL ? QUrl(*entry->logoURL) : QUrl();
    case NumberRole:
        return index.row() + 1;
    case CountryNameRole:
        return channelCountryName(entry->countryCode);
    case MetadataRole:
        return channelMetadata(channelCountryName(entry->countryCode), entry->groupTitle);
    case Qt::ToolTipRole:
    case ToolTipRole:
        return u"Play "_s + entry->name;
    case EntryIDRole:
        return entry->id;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {URLRole, "url"},
        {LogoURLRole, "logoURL"},
        {NumberRole, "number"},
        {CountryNameRole, "countryName"},
        {MetadataRole, "metadata"},
        {ToolTipRole, "toolTip"},
        {EntryIDRole, "entryID"},
    };
}

void ChannelListModel::setPlaylist(const QList<PlaylistEntry> &playlist)
{
    entries = playlist;
    rebuildMenus();
    refilter();
}

void ChannelListModel::setChannelSearch(const QString &text)
{
    if (text == search)
        return;
    search = text;
    emit channelSearchChanged();
    refilter();
}

void ChannelListModel::setSelectedCountryCode(const QString &code)
{
    std::optional<QString> value = code.isEmpty() ? std::nullopt : std::optional(code);
    if (value == countryCode)
        return;
    countryCode = std::move(value);
    emit selectedCountryCodeChanged();
    refilter();
}

void ChannelListModel::setSelectedCategory(const QString &name)
{
    std::optional<QString> value = name.isEmpty() ? std::nullopt : std::optional(name);
    if (value == category)
        return;
    category = std::move(value);
    emit selectedCategoryChanged();
    refilter();
}

void ChannelListModel::resetFilters()
{
    setChannelSearch(QString());
    setSelectedCountryCode(QString());
    setSelectedCategory(QString());
}

QString ChannelListModel::countLine() const
{
    return u"IPTV CHANNELS  \u00B7  %1 / %2"_s.arg(filteredCount()).arg(totalCount());
}

QString ChannelListModel::countryMenuText() const
{
    return countryCode ? englishCountryName(*countryCode) : u"Countries"_s;
}

QString ChannelListModel::categoryMenuText() const
{
    return category.value_or(u"Category"_s);
}

const PlaylistEntry *ChannelListModel::entryAt(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= filtered.size())
        return nullptr;
    return &entries[filtered[static_cast<size_t>(row)]];
}

void ChannelListModel::activate(int row)
{
    if (const PlaylistEntry *entry = entryAt(row))
        emit playRequested(QUrl(entry->url), entry->name, true);
}

void ChannelListModel::refilter()
{
    beginResetModel();
    filtered = filteredPlaylist(entries, search, countryCode, category);
    endResetModel();
    emit countsChanged();
}

void ChannelListModel::rebuildMenus()
{
    codes = playlistCountryCodes(entries);
    names.clear();
    names.reserve(codes.size());
    for (const QString &code : codes)
        names.append(englishCountryName(code));
    categoryNames = playlistCategories(entries);
    emit menusChanged();
}
