#pragma once

#include "favourites.h"
#include "filechooser.h"
#include "playerengine.h"
#include "playersettings.h"
#include "playlistcache.h"
#include "recentitems.h"
#include "recentlyusedfiles.h"
#include "resumepositions.h"
#include "savedplaylists.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class PlayerModel;

// What the player remembers between runs, and the one object that ties it to the player model.
//
// It owns the state files (settings, saved playlists, favourites, recently played, resume
// positions), the cache of playlist bodies and the desktop's recently-used list. Once attached to
// the model it restores what the last run left (volume and mute, the list shown last, from the
// cache, refreshed in the background when older than a day) and from then on follows the model:
// every list loaded is saved, everything played goes to the recent items, and where a file or an
// on-demand stream stops is kept for the next time it opens. A state file that could not be read is
// set aside and one toast says so; a write that fails says so once per file.
//
// Nothing read from the state files is opened as anything but the kind of item it was saved as: a
// file only as a local file, a stream, a channel or a remote list only through addresses the player
// accepts from the user.
//
// Main thread only. Make it before the model (the model takes fileChooser()), attach it to the model
// before the window opens, and destroy it before the model: the destructor keeps the position of
// what is playing and writes everything still pending.
class PlayerLibrary : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell makes the one library of the run")
    Q_PROPERTY(SavedPlaylists *savedPlaylists READ savedPlaylists CONSTANT)
    Q_PROPERTY(RecentItems *recentItems READ recentItems CONSTANT)
    Q_PROPERTY(PlayerSettings *settings READ settings CONSTANT)
    // Whether a list from the network is shown, so "Refresh Playlist" has something to load.
    Q_PROPERTY(bool canRefreshPlaylist READ canRefreshPlaylist NOTIFY canRefreshPlaylistChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)

public:
    // A cached list older than this is loaded again when it is shown at start.
    static constexpr std::chrono::hours cacheFreshness{24};
    // How far playback moves before its position is written again.
    static constexpr double positionWriteSeconds = 5;

    explicit PlayerLibrary(QObject *parent = nullptr);
    ~PlayerLibrary() override;

    // The file chooser the model is to use: the desktop's dialog, opening in the folder it showed
    // last.
    FileChooser &fileChooser() { return chooser_; }

    void attach(PlayerModel &model);

    SavedPlaylists *savedPlaylists() { return &savedPlaylists_; }
    RecentItems *recentItems() { return &recentItems_; }
    PlayerSettings *settings() { return &settings_; }
    Favourites *favourites() { return &favourites_; }
    ResumePositions &resumePositions() { return resumePositions_; }
    PlaylistCache &playlistCache() { return cache_; }
    bool canRefreshPlaylist() const;
    bool isRefreshing() const { return isRefreshing_; }

    // A saved playlist chosen from the menu: loads it (an imported file from that file).
    Q_INVOKABLE void openSavedPlaylist(const QString &address);
    // A line of File ▸ Open Recent: plays it again (a channel loads its list first when another
    // one is shown).
    Q_INVOKABLE void openRecent(int row);
    // "Remove" on a saved playlist: it leaves the library, with its saved copy.
    Q_INVOKABLE void removeSavedPlaylist(const QString &address);
    // Loads the list shown again; on failure it stays and a toast says why.
    Q_INVOKABLE void refreshPlaylist();

    // Writes everything pending now and waits for it (quitting, tests).
    void writeNow();

signals:
    void canRefreshPlaylistChanged();
    void isRefreshingChanged();

private:
    class RememberingChooser final : public FileChooser {
    public:
        explicit RememberingChooser(PlayerSettings &settings)
            : settings_(settings)
        {
        }
        std::optional<QUrl> chooseFile(const FileChooserRequest &request) override;
        std::optional<QUrl> chooseSaveFile(const FileSaveRequest &request) override;

    private:
        PlayerSettings &settings_;
    };

    void restoreShownPlaylist();
    QCoro::Task<> refresh(QUrl address, QString title);
    QCoro::Task<> openChannel(RecentItem item);
    bool showSavedList(const QString &address);
    void handlePlaylistChanged();
    void handleSourceStarted(const QUrl &address);
    void handleProgress();
    void keepPosition();
    void reportProblems();
    void watchWrites(StateFile &file);

    PlayerSettings settings_;
    SavedPlaylists savedPlaylists_;
    Favourites favourites_;
    RecentItems recentItems_;
    ResumePositions resumePositions_;
    PlaylistCache cache_;
    RecentlyUsedFiles recentlyUsed_;
    RememberingChooser chooser_{settings_};
    QPointer<PlayerModel> model_;
    bool isRefreshing_ = false;
    // While a saved copy is shown: it is not a new load, so neither the copy nor the list's time
    // changes.
    bool isShowingSavedCopy_ = false;
    // Files whose failed write has been reported this run.
    QSet<QString> reportedWriteFailures_;
    bool isRecentlyUsedFailureReported_ = false;

    // What plays now, for its resume position.
    QString playingAddress_;
    bool isPlayingLive_ = false;
    std::optional<double> pendingResumeSeconds_;
    double lastSeconds_ = 0;
    double lastDurationSeconds_ = 0;
    double writtenSeconds_ = -1;
};
