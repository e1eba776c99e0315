#pragma once

#include "channelcatalogue.h"
#include "channelzapper.h"
#include "menulistmodel.h"
#include "playlistentry.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

class Favourites;
class ProgrammeGuide;

// Which logo addresses of a list may be loaded. A list from the network may name web images only;
// a list from this computer may also name regular files on it, never a device, a pipe or a folder
// (reading one would block or never end).
enum class LogoPolicy { webOnly, webAndLocalFiles };

// The address a row's logo loads from under `policy`; empty when it must not load.
QUrl permittedLogoURL(const std::optional<QString> &logo, LogoPolicy policy);

// The channel section of the sidebar: the entries of the loaded playlist that pass the search and
// the two filters (the rows), and the country codes and categories the filter menus offer.
//
// Rows are the filtered entries in playlist order, numbered from 1. The filtered rows are
// recomputed whenever the playlist, the search or a filter changes; the menu lists whenever the
// playlist changes. The search and the filters survive a new playlist: only resetFilters() clears
// them. As a channel sequence it is the rows, which the channel zapper steps through. Main thread
// only.
class ChannelListModel : public QAbstractListModel, public ChannelSequence {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelSearch READ channelSearch WRITE setChannelSearch NOTIFY channelSearchChanged)
    Q_PROPERTY(QString selectedCountryCode READ selectedCountryCode WRITE setSelectedCountryCode NOTIFY
                   selectedCountryCodeChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY
                   selectedCategoryChanged)
    // Shows only the starred channels (with the search and the other filters).
    Q_PROPERTY(bool showFavouritesOnly READ showFavouritesOnly WRITE setShowFavouritesOnly NOTIFY
                   showFavouritesOnlyChanged)
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY countsChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countsChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY countsChanged)
    // The line's figures alone ("780 / 217606"), which the sidebar never cuts.
    Q_PROPERTY(QString countFigures READ countFigures NOTIFY countsChanged)
    Q_PROPERTY(QStringList countryCodes READ countryCodes NOTIFY menusChanged)
    Q_PROPERTY(QStringList countryNames READ countryNames NOTIFY menusChanged)
    Q_PROPERTY(QStringList categories READ categories NOTIFY menusChanged)
    Q_PROPERTY(QString countryMenuText READ countryMenuText NOTIFY selectedCountryCodeChanged)
    Q_PROPERTY(QString categoryMenuText READ categoryMenuText NOTIFY selectedCategoryChanged)
    // The lines of the two filter menus: the "none" item, a separator when there are values, one
    // item per value; the current choice carries the check mark.
    Q_PROPERTY(MenuListModel *countryMenu READ countryMenu CONSTANT)
    Q_PROPERTY(MenuListModel *categoryMenu READ categoryMenu CONSTANT)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        URLRole,
        LogoURLRole,
        NumberRole,
        CountryNameRole,
        MetadataRole,
        ToolTipRole,
        EntryIDRole,
        IsPlayingRole,
        IsFavouriteRole,
        // With a guide: the title on now ("" for none) and how far it has run (0 to 1, -1 for none).
        GuideTitleRole,
        GuideProgressRole,
    };
    Q_ENUM(Role)

    explicit ChannelListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setPlaylist(const ChannelCatalogue &playlist, LogoPolicy logoPolicy = LogoPolicy::webOnly);
    // The address now playing. When it is the address of the row last chosen, that row alone is
    // marked (a list may name one address twice); otherwise, as for an address opened from the field,
    // every row of that address is. The mark holds whatever the filters show.
    void setPlayingURL(const QUrl &url);
    QUrl playingURL() const { return playingURL_; }
    // The guide whose now and next the rows show, and whose titles the search may match; entries
    // are the positions in `playlist`. The guide must outlive the model or be unset first.
    void setGuide(ProgrammeGuide *guide);
    // The entry (position in the playlist) of a row, -1 for none; the first entry marked playing.
    Q_INVOKABLE int entryOfRow(int row) const;
    Q_INVOKABLE int playingEntry() const;
    const ChannelCatalogue &playlist() const { return entries_; }

    QString channelSearch() const { return search_; }
    void setChannelSearch(const QString &text);
    // An empty text means no filter; QML passes "" for none.
    QString selectedCountryCode() const { return countryCode_.value_or(QString()); }
    void setSelectedCountryCode(const QString &code);
    QString selectedCategory() const { return category_.value_or(QString()); }
    void setSelectedCategory(const QString &name);
    // The starred channels the rows mark and the favourites filter keeps; none: no row is starred.
    // Must outlive the model.
    void setFavourites(Favourites *favourites);
    bool showFavouritesOnly() const { return showFavouritesOnly_; }
    void setShowFavouritesOnly(bool show);
    // The star button of a row.
    Q_INVOKABLE void toggleFavourite(int row);

    // Clears the search, both filters and the favourites filter (importing a playlist, clearing
    // everything).
    Q_INVOKABLE void resetFilters();

    int filteredCount() const { return static_cast<int>(filtered_.size()); }
    int totalCount() const { return static_cast<int>(entries_.size()); }
    QString countLine() const;
    QString countFigures() const;

    QStringList countryCodes() const { return codes_; }
    QStringList countryNames() const { return names_; }
    QStringList categories() const { return categoryNames_; }
    QString countryMenuText() const;
    QString categoryMenuText() const;
    MenuListModel *countryMenu() { return &countryMenu_; }
    MenuListModel *categoryMenu() { return &categoryMenu_; }

    // The entry of a row, as the row's action plays it; nothing for no row.
    std::optional<PlaylistEntry> entryAt(int row) const;
    // A row was chosen: asks for its entry to be played as a live stream, and remembers the entry so
    // that the mark goes to this row rather than to every row of its address.
    Q_INVOKABLE void activate(int row);
    // `entry` plays now, chosen here or by changing channels: the mark goes to its row alone, and
    // revealRow() asks the view to scroll it into sight when a row shows it.
    void showPlayingEntry(const PlaylistEntry &entry);

    // --- ChannelSequence: the rows ---
    qsizetype channelCount() const override { return static_cast<qsizetype>(filtered_.size()); }
    PlaylistEntry channelAt(qsizetype index) const override { return entries_.at(entryOf(index)); }
    QUuid channelID(qsizetype index) const override { return entries_.id(entryOf(index)); }
    QString channelURL(qsizetype index) const override { return entries_.url(entryOf(index)); }
    std::optional<QString> channelNumber(qsizetype index) const override
    {
        return entries_.channelNumber(entryOf(index));
    }

signals:
    void channelSearchChanged();
    void selectedCountryCodeChanged();
    void selectedCategoryChanged();
    void countsChanged();
    void menusChanged();
    void showFavouritesOnlyChanged();
    void playRequested(const QUrl &url, const QString &displayName, bool isLiveStream);
    // Sent with playRequested(): the row's whole entry.
    void entryActivated(const PlaylistEntry &entry);
    // The row of the channel now playing, for the view to bring into sight.
    void revealRow(int row);

private:
    void refilter();
    void rebuildMenus();
    qsizetype entryOf(qsizetype row) const { return filtered_[static_cast<size_t>(row)]; }
    bool isPlaying(qsizetype entry) const;
    void markChanged();
    void rememberChosen(const PlaylistEntry &entry);
    void guideMoved();
    void updateMenuChecks(MenuListModel &menu, const QStringList &values,
                          const std::optional<QString> &selected, const QString &noneText,
                          const QString &noneSymbol);

    ChannelCatalogue entries_;
    LogoPolicy logoPolicy_ = LogoPolicy::webOnly;
    QUrl playingURL_;
    QPointer<ProgrammeGuide> guide_;
    // The entry of the row last chosen, while the playing address is still its address.
    std::optional<QUuid> chosenEntryID_;
    QUrl chosenURL_;
    std::vector<qsizetype> filtered_; // indices into entries_
    QString search_;
    std::optional<QString> countryCode_;
    std::optional<QString> category_;
    QStringList codes_;
    QStringList names_;
    QStringList categoryNames_;
    QPointer<Favourites> favourites_;
    bool showFavouritesOnly_ = false;
    MenuListModel countryMenu_;
    MenuListModel categoryMenu_;
};

// The second line of a channel row: "France  ·  News", the group alone when the country is exactly
// "Other", the country alone without a group.
QString channelMetadata(const QString &countryName, const std::optional<QString> &groupTitle);

// The name the list gives a row's country: its English name, or "Other" without a code.
QString channelCountryName(const std::optional<QString> &countryCode);

// The rows of `playlist` that pass the search and the filters, as indices, in playlist order.
std::vector<qsizetype> filteredPlaylist(const ChannelCatalogue &playlist, QStringView search,
                                        const std::optional<QString> &countryCode,
                                        const std::optional<QString> &category);
// The same, keeping only the entries `isKept` allows (the starred ones), and where the search also
// matches `nowTitle` of an entry (the title on now), when given. Both take a position in `playlist`.
std::vector<qsizetype> filteredPlaylist(const ChannelCatalogue &playlist, QStringView search,
                                        const std::optional<QString> &countryCode,
                                        const std::optional<QString> &category,
                                        const std::function<bool(qsizetype)> &isKept,
                                        const std::function<QString(qsizetype)> &nowTitle);
// The distinct country codes of `playlist` ordered by their English names.
QStringList playlistCountryCodes(const ChannelCatalogue &playlist);
// The distinct non-empty categories of `playlist` in alphabetical order.
QStringList playlistCategories(const ChannelCatalogue &playlist);
