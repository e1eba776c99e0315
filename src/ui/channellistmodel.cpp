/*
 * Turns a channel catalogue into the rows, filter menus and counts of a channel list. The model
 * holds the whole playlist in entries_ and, in filtered_, the positions of the entries that pass
 * the search and the filters. The filter setters store a value, announce it and call refilter(),
 * which resets the model with the result of filteredPlaylist(); changes that leave the rows in
 * place send dataChanged() instead. The menus are rebuilt with each playlist, and a picked line
 * comes back as a row number that becomes a filter value. The playing mark is worked out on demand
 * from the playing address and the last chosen entry.
 */
#include "channellistmodel.h"

#include "countrynames.h"
#include "displaytext.h"
#include "favourites.h"
#include "programmeguide.h"
#include "textsearch.h"

#include <QCollator>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Serves both as a shown name and as the marker channelMetadata() compares with, so the two uses
// must keep the same text.
const QString otherCountry = u"Other"_s;
const QString noCountryText = u"Countries"_s;
const QString noCategoryText = u"Category"_s;
const QString countrySymbol = u"globe"_s;
const QString categorySymbol = u"square.grid.2x2"_s;
const QString checkSymbol = u"checkmark"_s;
const QString valueSymbol = u"tv"_s;

// Row of a value in its filter menu: after the "none" item and the separator.
constexpr int firstValueRow = 2;

// The lines of a filter menu: "none", then a separator and the values when there are any.
std::vector<MenuListItem> filterMenuItems(const QStringList &texts, const std::optional<QString> &selected,
                                          const QStringList &values, const QString &noneText,
                                          const QString &noneSymbol)
{
    // `texts` and `values` run in parallel: values[i] is what texts[i] stands for. Two values give
    // four lines, with texts[0] at row 2.
    std::vector<MenuListItem> items;
    items.reserve(static_cast<size_t>(texts.size()) + firstValueRow);
    // A filter survives a new playlist, so `selected` may name a value this list lacks. Then no
    // line at all is checked, as the "none" line is checked only without a selection.
    items.push_back({noneText, selected ? noneSymbol : checkSymbol, false, !selected});
    if (!texts.isEmpty())
        items.push_back({QString(), QString(), true, false});
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Compares the raw value, not the shortened text, so two long names that look alike when
        // cut stay distinct. An empty `selected` equals no value.
        const bool checked = selected == values[i];
        items.push_back({elidedForDisplay(texts[i]), checked ? checkSymbol : valueSymbol, false, checked});
    }
    return items;
}

// Orders texts by the rules of the default locale, so the order of the menus can differ between
// locales.
QCollator caseInsensitiveCollator()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

// Works as an allow list: an address must match one of the accepted forms, and whatever is left,
// such as a relative name or another scheme, gives an empty URL. A file address under webOnly ends
// there too.
QUrl permittedLogoURL(const std::optional<QString> &logo, LogoPolicy policy)
{
    if (!logo || logo->isEmpty())
        return {};
    // A list on this computer may name a logo by its absolute path.
    QUrl url = policy == LogoPolicy::webAndLocalFiles && logo->startsWith(u'/') ? QUrl::fromLocalFile(*logo)
                                                                                : QUrl(*logo);
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
        return url;
    if (policy == LogoPolicy::webAndLocalFiles && url.isLocalFile()) {
        // Looking at the file's kind never opens it, so a pipe cannot block here.
        const QFileInfo file(url.toLocalFile());
        if (file.isFile() && file.isReadable())
            return url;
    }
    return {};
}

QString channelMetadata(const QString &countryName, const std::optional<QString> &groupTitle)
{
    // Tested before the "Other" case, so an entry with neither a country nor a group still shows
    // "Other" rather than an empty line.
    if (!groupTitle || groupTitle->isEmpty())
        return countryName;
    if (countryName == otherCountry)
        return *groupTitle;
    return countryName + u"  \u00B7  "_s + isolatedForDisplay(*groupTitle);
}

QString channelCountryName(const std::optional<QString> &countryCode)
{
    return countryCode ? englishCountryName(*countryCode) : otherCountry;
}

std::vector<qsizetype> filteredPlaylist(const ChannelCatalogue &playlist, QStringView search,
                                        const std::optional<QString> &countryCode,
                                        const std::optional<QString> &category)
{
    // The two empty functions switch off the extra tests: every entry counts as kept and no title
    // is searched.
    return filteredPlaylist(playlist, search, countryCode, category, {}, {});
}

// Makes one pass over the playlist, with the cheap number comparisons first and the text searches
// last. An empty or blank search lets through every entry that passes the filters.
std::vector<qsizetype> filteredPlaylist(const ChannelCatalogue &playlist, QStringView search,
                                        const std::optional<QString> &countryCode,
                                        const std::optional<QString> &category,
                                        const std::function<bool(qsizetype)> &isKept,
                                        const std::function<QString(qsizetype)> &nowTitle)
{
    // The filters compare the numbers the list gives its countries and categories; a value no
    // entry has keeps no row.
    const ChannelCatalogue::ValueID country = countryCode ? playlist.countryIDOf(*countryCode) : 0;
    // Number 0 means "no value", so it can stand for an inactive filter here. The test below tells
    // that apart from a filter whose value the list does not know, which also gives 0.
    const ChannelCatalogue::ValueID group = category ? playlist.groupIDOf(*category) : 0;
    if ((countryCode && country == 0) || (category && group == 0))
        return {};
    const QStringView query = search.trimmed();
    const CaseInsensitiveMatcher matcher(query);
    // Each category is searched once, not once for every entry in it.
    std::vector<bool> groupMatches(static_cast<size_t>(playlist.groups().size()) + 1);
    // Group numbers start at 1, so groups()[g] has its flag at g + 1. With three groups there are
    // four flags, and an entry with group number 2 reads the result for groups()[1]. Flag 0 stays
    // false, so an entry without a group never matches by category.
    if (!query.isEmpty()) {
        for (qsizetype g = 0; g < playlist.groups().size(); ++g)
            groupMatches[static_cast<size_t>(g) + 1] = matcher.isFoundIn(playlist.groups()[g]);
    }
    std::vector<qsizetype> rows;
    rows.reserve(static_cast<size_t>(playlist.size()));
    for (qsizetype i = 0; i < playlist.size(); ++i) {
        // An entry dropped here costs no text search, and isKept() is asked only about entries
        // that passed both number filters.
        if ((country != 0 && playlist.countryID(i) != country) ||
            (group != 0 && playlist.groupID(i) != group) || (isKept && !isKept(i)))
            continue;
        // The name first, then the category, then the title on now.
        if (query.isEmpty() || matcher.isFoundIn(playlist.name(i)) || groupMatches[playlist.groupID(i)] ||
            (nowTitle && matcher.isFoundIn(nowTitle(i))))
            rows.push_back(i);
    }
    return rows;
}

// Sorts by name but returns codes. If the codes DE, ES and FR are named Germany, Spain and France,
// the result is FR, DE, ES.
QStringList playlistCountryCodes(const ChannelCatalogue &playlist)
{
    // Keeps each name beside its code, so that a name is looked up once and not again at every
    // comparison of the sort.
    struct Country {
        QString code;
        QString name;
    };
    std::vector<Country> countries;
    countries.reserve(static_cast<size_t>(playlist.countries().size()));
    for (const QString &code : playlist.countries())
        countries.push_back({code, englishCountryName(code)});
    const QCollator collator = caseInsensitiveCollator();
    std::sort(countries.begin(), countries.end(),
              [&](const Country &a, const Country &b) { return collator.compare(a.name, b.name) < 0; });
    QStringList codes;
    codes.reserve(static_cast<qsizetype>(countries.size()));
    // The codes can be moved out because `countries` is not used after this loop.
    for (Country &country : countries)
        codes.append(std::move(country.code));
    return codes;
}

QStringList playlistCategories(const ChannelCatalogue &playlist)
{
    QStringList categories;
    categories.reserve(playlist.groups().size());
    for (const QString &group : playlist.groups()) {
        // An empty name cannot be offered as a choice, since setSelectedCategory() takes an empty
        // text to mean no filter.
        if (!group.isEmpty())
            categories.append(group);
    }
    const QCollator collator = caseInsensitiveCollator();
    std::sort(categories.begin(), categories.end(),
              [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return categories;
}

// Connects the menus to the filters and gives each menu its "none" line, so both can be shown
// before a playlist arrives.
ChannelListModel::ChannelListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Row 0 clears the filter, and row 2 picks codes_[0]. A row past the end yields an empty text
    // from value(), which clears the filter as well. The list is read when the signal comes, so
    // the connection stays right after rebuildMenus().
    connect(&countryMenu_, &MenuListModel::triggered, this, [this](int row) {
        setSelectedCountryCode(row >= firstValueRow ? codes_.value(row - firstValueRow) : QString());
    });
    connect(&categoryMenu_, &MenuListModel::triggered, this, [this](int row) {
        setSelectedCategory(row >= firstValueRow ? categoryNames_.value(row - firstValueRow) : QString());
    });
    rebuildMenus();
}

int ChannelListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : filteredCount();
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1 and ends here, which matters because entryOf() does no range
    // check of its own.
    if (index.row() < 0 || index.row() >= filteredCount() || index.column() != 0)
        return {};
    // From here on `entry` is a position in the playlist, which the guide and the favourites
    // expect, and not the row.
    const qsizetype entry = entryOf(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return elidedForDisplay(entries_.name(entry).toString());
    case URLRole:
        return QUrl(entries_.url(entry));
    case LogoURLRole:
        return permittedLogoURL(entries_.logoURL(entry), logoPolicy_);
    case NumberRole:
        // The place among the rows now shown, so it changes with the filters. It is not the number
        // that channelNumber() takes from the playlist.
        return index.row() + 1;
    case CountryNameRole:
        return channelCountryName(entries_.countryCode(entry));
    case MetadataRole:
        return elidedForDisplay(
            channelMetadata(channelCountryName(entries_.countryCode(entry)), entries_.groupTitle(entry)));
    case Qt::ToolTipRole:
    case ToolTipRole:
        // guide_ is a QPointer and becomes null when the guide is destroyed, so this and the roles
        // below fall back to the values for no guide.
        if (guide_)
            return guide_->toolTip(entry, u"Play "_s + isolatedForDisplay(entries_.name(entry).toString()));
        return u"Play "_s + isolatedForDisplay(entries_.name(entry).toString());
    case GuideTitleRole:
        return guide_ ? elidedForDisplay(guide_->nowTitle(entry)) : QString();
    case GuideProgressRole:
        return guide_ ? guide_->nowProgress(entry) : -1.0;
    case EntryIDRole:
        return entries_.id(entry);
    case IsPlayingRole:
        return isPlaying(entry);
    case IsFavouriteRole:
        return favourites_ && favourites_->contains(entries_, entry);
    default:
        return {};
    }
}

// Replaces the default role names instead of adding to them, so QML sees just these. "toolTip"
// therefore leads to ToolTipRole and not to Qt::ToolTipRole, though data() answers both alike.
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
        {IsPlayingRole, "isPlaying"},
        {IsFavouriteRole, "isFavourite"},
        {GuideTitleRole, "guideTitle"},
        {GuideProgressRole, "guideProgress"},
    };
}

// The filters are kept, so a selected country that the new list lacks leaves no rows until the
// filter is changed or cleared.
void ChannelListModel::setPlaylist(const ChannelCatalogue &playlist, LogoPolicy logoPolicy)
{
    entries_ = playlist;
    logoPolicy_ = logoPolicy;
    // Entries of a new list are new entries, even where they name the same address.
    if (chosenEntryID_ && entries_.indexOf(*chosenEntryID_) < 0)
        chosenEntryID_.reset();
    rebuildMenus();
    refilter();
}

void ChannelListModel::setPlayingURL(const QUrl &url)
{
    // Something else plays now: the choice no longer says which row of an address is playing.
    if (chosenEntryID_ && url != chosenURL_)
        chosenEntryID_.reset();
    if (url == playingURL_)
        return;
    // The early return above loses no update when it follows a dropped choice: that choice was for
    // another address, so isPlaying() was already ignoring it.
    playingURL_ = url;
    markChanged();
}

bool ChannelListModel::isPlaying(qsizetype entry) const
{
    // Without this test, an entry with an empty address would count as playing while nothing
    // plays.
    if (playingURL_.isEmpty())
        return false;
    // The choice counts only once its address is the one playing. Between activate() and the call
    // to setPlayingURL(), the mark thus stays with the old address. If two entries share the
    // playing address and the second was chosen, only the second is marked.
    if (chosenEntryID_ && chosenURL_ == playingURL_)
        return entries_.id(entry) == *chosenEntryID_;
    return QUrl(entries_.url(entry)) == playingURL_;
}

void ChannelListModel::markChanged()
{
    // The mark can leave one row and appear on several others, and their places are not tracked,
    // so the whole range is reported. An empty list has no last row to name.
    if (!filtered_.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {IsPlayingRole});
}

void ChannelListModel::setChannelSearch(const QString &text)
{
    if (text == search_)
        return;
    search_ = text;
    emit channelSearchChanged();
    refilter();
}

// Stores an empty code as no value, so that "" and "no filter" are one state and setting either
// twice changes nothing.
void ChannelListModel::setSelectedCountryCode(const QString &code)
{
    std::optional<QString> value = code.isEmpty() ? std::nullopt : std::optional(code);
    if (value == countryCode_)
        return;
    countryCode_ = std::move(value);
    // The playlist is the same, so the lines of the menu stay and only their marks need to move.
    updateMenuChecks(countryMenu_, codes_, countryCode_, noCountryText, countrySymbol);
    emit selectedCountryCodeChanged();
    refilter();
}

void ChannelListModel::setSelectedCategory(const QString &name)
{
    std::optional<QString> value = name.isEmpty() ? std::nullopt : std::optional(name);
    if (value == category_)
        return;
    category_ = std::move(value);
    updateMenuChecks(categoryMenu_, categoryNames_, category_, noCategoryText, categorySymbol);
    emit selectedCategoryChanged();
    refilter();
}

void ChannelListModel::setFavourites(Favourites *favourites)
{
    // Drops every connection from the old object to this model; otherwise its later changes would
    // still refresh the rows.
    if (favourites_)
        disconnect(favourites_, nullptr, this, nullptr);
    favourites_ = favourites;
    if (favourites) {
        // With the favourites filter on, a changed star can add or remove rows, so the list is
        // filtered again. Otherwise the rows stay and only their stars are redrawn, which spares
        // the view a reset.
        connect(favourites, &Favourites::favouritesChanged, this, [this] {
            if (showFavouritesOnly_)
                refilter();
            else if (!filtered_.empty())
                emit dataChanged(index(0), index(rowCount() - 1), {IsFavouriteRole});
        });
    }
    refilter();
}

void ChannelListModel::setShowFavouritesOnly(bool show)
{
    if (show == showFavouritesOnly_)
        return;
    showFavouritesOnly_ = show;
    emit showFavouritesOnlyChanged();
    refilter();
}

void ChannelListModel::toggleFavourite(int row)
{
    // Works on a copy of the entry, because setting the star may filter the list again and give
    // `row` to another channel.
    if (const std::optional<PlaylistEntry> entry = entryAt(row); entry && favourites_)
        favourites_->setFavourite(*entry, !favourites_->contains(*entry));
}

// Each setter filters and announces for itself, and does nothing when its value is already clear.
void ChannelListModel::resetFilters()
{
    setShowFavouritesOnly(false);
    setChannelSearch(QString());
    setSelectedCountryCode(QString());
    setSelectedCategory(QString());
}

QString ChannelListModel::countLine() const
{
    return u"IPTV CHANNELS  \u00B7  "_s + countFigures();
}

QString ChannelListModel::countFigures() const
{
    return u"%1 / %2"_s.arg(filteredCount()).arg(totalCount());
}

QString ChannelListModel::countryMenuText() const
{
    return countryCode_ ? englishCountryName(*countryCode_) : noCountryText;
}

QString ChannelListModel::categoryMenuText() const
{
    // Only the shown text is shortened; category_ keeps the full name, which the filter compares.
    return category_ ? elidedForDisplay(*category_) : noCategoryText;
}

// Does the range check that entryOf() leaves to its callers, so any row number may be passed,
// including -1.
std::optional<PlaylistEntry> ChannelListModel::entryAt(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= filtered_.size())
        return std::nullopt;
    return entries_.at(entryOf(row));
}

void ChannelListModel::activate(int row)
{
    const std::optional<PlaylistEntry> entry = entryAt(row);
    if (!entry)
        return;
    // The entry is a copy of its own, so playing may replace the list under it.
    rememberChosen(*entry);
    // The choice was stored before either signal goes out, so a receiver that calls
    // setPlayingURL() at once already finds it and marks this row alone.
    emit entryActivated(*entry);
    emit playRequested(QUrl(entry->url), entry->name, true);
}

// Redraws only when the address is already playing. setPlayingURL() would return early in that
// case, and the mark would not move to the new row. For any other address the redraw comes with
// setPlayingURL().
void ChannelListModel::rememberChosen(const PlaylistEntry &entry)
{
    const QUrl url(entry.url);
    if (chosenEntryID_ != entry.id) {
        chosenEntryID_ = entry.id;
        chosenURL_ = url;
        // Another row of the address already playing takes the mark at once.
        if (url == playingURL_)
            markChanged();
    }
}

void ChannelListModel::showPlayingEntry(const PlaylistEntry &entry)
{
    // Must come before setPlayingURL(), which drops a remembered choice whose address differs from
    // the new one.
    rememberChosen(entry);
    setPlayingURL(QUrl(entry.url));
    // Looks among the visible rows by ID, since an address may occur twice. When the filters hide
    // the entry, no row is revealed, but the mark is kept for when it shows again.
    for (size_t row = 0; row < filtered_.size(); ++row) {
        if (entries_.id(filtered_[row]) == entry.id) {
            emit revealRow(static_cast<int>(row));
            return;
        }
    }
}

// Filters again even when the guide is removed, because rows that were found only by their current
// title must then go.
void ChannelListModel::setGuide(ProgrammeGuide *guide)
{
    if (guide_)
        disconnect(guide_, nullptr, this, nullptr);
    guide_ = guide;
    if (guide) {
        connect(guide, &ProgrammeGuide::nowChanged, this, &ChannelListModel::guideMoved);
        // Turning title search on or off changes which entries a search finds, so the rows are
        // computed anew.
        connect(guide, &ProgrammeGuide::searchesTitlesChanged, this, &ChannelListModel::refilter);
    }
    refilter();
}

void ChannelListModel::guideMoved()
{
    // A search that matches titles may now find other rows; otherwise only the rows' texts change.
    if (guide_ && guide_->searchesTitles() && !search_.trimmed().isEmpty()) {
        refilter();
        return;
    }
    // The tool tip is reported too, because data() takes it from the guide when there is one.
    if (!filtered_.empty())
        emit dataChanged(index(0), index(filteredCount() - 1),
                         {GuideTitleRole, GuideProgressRole, ToolTipRole});
}

int ChannelListModel::entryOfRow(int row) const
{
    return row >= 0 && row < filteredCount() ? static_cast<int>(filtered_[static_cast<size_t>(row)]) : -1;
}

// Goes through the whole playlist and not just the rows, so it finds the playing entry even when
// the filters hide it. If several entries count as playing, the first is returned.
int ChannelListModel::playingEntry() const
{
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (isPlaying(i))
            return static_cast<int>(i);
    }
    return -1;
}

// Recomputes filtered_ between beginResetModel() and endResetModel(), as Qt requires, so views
// drop their old indexes. Anything that changes which entries pass must end up here.
void ChannelListModel::refilter()
{
    beginResetModel();
    std::function<QString(qsizetype)> nowTitle;
    // Unless all of these hold, nowTitle stays empty and filteredPlaylist() skips the titles. The
    // bare pointer is used only during this call.
    if (guide_ && guide_->hasGuide() && guide_->searchesTitles())
        nowTitle = [guide = guide_.data()](qsizetype entry) {
            return guide->nowTitle(entry);
        };
    std::function<bool(qsizetype)> isKept;
    if (showFavouritesOnly_) {
        // With the filter on but no favourites set, no entry is kept and the list is empty.
        const Favourites *favourites = favourites_;
        isKept = [favourites, this](qsizetype entry) {
            return favourites && favourites->contains(entries_, entry);
        };
    }
    filtered_ = filteredPlaylist(entries_, search_, countryCode_, category_, isKept, nowTitle);
    endResetModel();
    // Sent after the reset, so that receivers read the new counts.
    emit countsChanged();
}

// Fills codes_ and names_ in the same order, which ties a menu line to its code: row 3 shows
// names_[1] and selects codes_[1]. The current filters are passed along so that their check marks
// survive the rebuild.
void ChannelListModel::rebuildMenus()
{
    codes_ = playlistCountryCodes(entries_);
    names_.clear();
    names_.reserve(codes_.size());
    for (const QString &code : codes_)
        names_.append(englishCountryName(code));
    categoryNames_ = playlistCategories(entries_);
    countryMenu_.setItems(filterMenuItems(names_, countryCode_, codes_, noCountryText, countrySymbol));
    categoryMenu_.setItems(
        filterMenuItems(categoryNames_, category_, categoryNames_, noCategoryText, categorySymbol));
    emit menusChanged();
}

// Expects a menu built by filterMenuItems() from the same `values`, since it finds the value of a
// row by its position. Moving the choice from row 2 to row 5 rewrites those two lines; clearing it
// rewrites row 0 and the line that was checked.
void ChannelListModel::updateMenuChecks(MenuListModel &menu, const QStringList &values,
                                        const std::optional<QString> &selected, const QString &noneText,
                                        const QString &noneSymbol)
{
    // Only the lines whose mark changes are touched: the menu may hold tens of thousands.
    for (int row = 0; row < menu.count(); ++row) {
        const MenuListItem *item = menu.itemAt(row);
        if (item->isSeparator)
            continue;
        const bool checked = row == 0 ? !selected : selected == values.value(row - firstValueRow);
        if (checked == item->isChecked)
            continue;
        const QString symbol =
            row == 0 ? (checked ? checkSymbol : noneSymbol) : (checked ? checkSymbol : valueSymbol);
        // The text of a value line is taken from the old item, as it was already shortened when
        // the menu was built.
        menu.setItem(row, {row == 0 ? noneText : item->text, symbol, false, checked});
    }
}
