#pragma once

#include "playlistentry.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

// The channel section of the sidebar: the entries of the loaded playlist that pass the search and
// the two filters (the rows), and the country codes and categories the filter menus offer.
//
// Rows are the filtered entries in playlist order, numbered from 1. The filtered rows are
// recomputed whenever the playlist, the search or a filter changes; the menu lists whenever the
// playlist changes. The search and the filters survive a new playlist: only resetFilters() clears
// them. Main thread only.
class ChannelListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelSearch READ channelSearch WRITE setChannelSearch NOTIFY channelSearchChanged)
    Q_PROPERTY(QString selectedCountryCode READ selectedCountryCode WRITE setSelectedCountryCode NOTIFY
                   selectedCountryCodeChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY
                   selectedCategoryChanged)
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY countsChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countsChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY countsChanged)
    Q_PROPERTY(QStringList countryCodes READ countryCodes NOTIFY menusChanged)
    Q_PROPERTY(QStringList countryNames READ countryNames NOTIFY menusChanged)
    Q_PROPERTY(QStringList categories READ categories NOTIFY menusChanged)
    Q_PROPERTY(QString countryMenuText READ countryMenuText NOTIFY selectedCountryCodeChanged)
    Q_PROPERTY(QString categoryMenuText READ categoryMenuText NOTIFY selectedCategoryChanged)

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
    };
    Q_ENUM(Role)

    explicit ChannelListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setPlaylist(const QList<PlaylistEntry> &playlist);
    const QList<PlaylistEntry> &playlist() const { return entries; }

    QString channelSearch() const { return search; }
    void setChannelSearch(const QString &text);
    // An empty text means no filter; QML passes "" for none.
    QString selectedCountryCode() const { return countryCode.value_or(QString()); }
    void setSelectedCountryCode(const QString &code);
    QString selectedCategory() const { return category.value_or(QString()); }
    void setSelectedCategory(const QString &name);
    // Clears the search and both filters (importing a playlist, clearing everything).
    Q_INVOKABLE void resetFilters();

    int filteredCount() const { return static_cast<int>(filtered.size()); }
    int totalCount() const { return static_cast<int>(entries.size()); }
    QString countLine() const;

    QStringList countryCodes() const { return codes; }
    QStringList countryNames() const { return names; }
    QStringList categories() const { return categoryNames; }
    QString countryMenuText() const;
    QString categoryMenuText() const;

    // The entry of a row, as the row's action plays it.
    const PlaylistEntry *entryAt(int row) const;
    // A row was chosen: asks for its entry to be played as a live stream; changes nothing here.
    Q_INVOKABLE void activate(int row);

signals:
    void channelSearchChanged();
    void selectedCountryCodeChanged();
    void selectedCategoryChanged();
    void countsChanged();
    void menusChanged();
    void playRequested(const QUrl &url, const QString &displayName, bool isLiveStream);

private:
    void refilter();
    void rebuildMenus();

    QList<PlaylistEntry> entries;
    std::vector<qsizetype> filtered; // indices into entries
    QString search;
    std::optional<QString> countryCode;
    std::optional<QString> category;
    QStringList codes;
    QStringList names;
    QStringList categoryNames;
};

// The second line of a channel row: "France  ·  News", the group alone when the country is exactly
// "Other", the country alone without a group.
QString channelMetadata(const QString &countryName, const std::optional<QString> &groupTitle);

// The name the list gives a row's country: its English name, or "Other" without a code.
QString channelCountryName(const std::optional<QString> &countryCode);

// The rows of `playlist` that pass the search and the filters, as indices, in playlist order.
std::vector<qsizetype> filteredPlaylist(const QList<PlaylistEntry> &playlist, QStringView search,
                                        const std::optional<QString> &countryCode,
                                        const std::optional<QString> &category);
// The distinct country codes of `playlist` ordered by their English names.
QStringList playlistCountryCodes(const QList<PlaylistEntry> &playlist);
// The distinct non-empty categories of `playlist` in alphabetical order.
QStringList playlistCategories(const QList<PlaylistEntry> &playlist);
