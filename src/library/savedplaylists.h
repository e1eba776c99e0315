#pragma once

#include "libraryrecords.h"
#include "statefile.h"
#include "statelistmodel.h"

#include <QtQml/qqmlregistration.h>

// The library's saved playlists (playlists.json in the library folder), newest first: every remote
// list loaded and every local one imported, with a name the user may change, the channel count, when
// it was last loaded and the address of its programme guide. At most `maximumCount`; loading one
// more drops the one loaded longest ago. Also remembers which list was shown last.
//
// Rows are the playlists; a change resets the model (there are at most 100). Main thread only.
class SavedPlaylists : public StateListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player's library makes the saved playlists")

public:
    static constexpr int version = 1;
    static constexpr int maximumCount = 100;

    // A name as the menus show it: the first `menuNameLength` characters and an ellipsis.
    static constexpr qsizetype menuNameLength = 60;

    enum Role {
        NameRole = Qt::UserRole + 1,
        AddressRole,
        ChannelCountRole,
        GuideAddressRole,
        DetailRole,
        MenuNameRole
    };
    Q_ENUM(Role)

    explicit SavedPlaylists(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<SavedPlaylist> &playlists() const { return store_.data().playlists; }
    const SavedPlaylist *find(const QString &address) const;

    // A list was loaded: it moves to the top with its new count and time. A list seen for the
    // first time is named `defaultName`; a known one keeps the name it has. Gives the addresses of
    // the lists dropped to stay within `maximumCount`.
    QStringList remember(const QString &address, const QString &defaultName, int channelCount,
                         bool isLocalFile, const QDateTime &loaded = QDateTime::currentDateTimeUtc());
    // A blank name leaves the playlist as it was.
    Q_INVOKABLE void rename(const QString &address, const QString &name);
    Q_INVOKABLE void remove(const QString &address);

    // The programme guide's address of a saved playlist; empty when none is set or the list is not
    // saved.
    Q_INVOKABLE QString guideAddress(const QString &playlistAddress) const;
    // Sets (or with an empty text clears) it; ignored for a list that is not saved.
    Q_INVOKABLE void setGuideAddress(const QString &playlistAddress, const QString &guideAddress);

    QString shownAddress() const { return store_.data().shownAddress; }
    void setShownAddress(const QString &address);

    StateFile &file() { return store_.file(); }

signals:
    // Any change, a re-read of a file edited by hand included.
    void playlistsChanged();

private:
    void change(std::function<void(SavedPlaylistsRecord &)> change);

    JsonStore<SavedPlaylistsRecord> store_;
};
