#pragma once

#include "channellistmodel.h"
#include "delayedtask.h"
#include "programmeguide.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class PlayerModel;
class SavedPlaylists;

// The sidebar's network panel: the address and name fields with their automatic open, the
// "Local M3U", open and clear actions, and the channel section below them (`channels`).
//
// It keeps view state only; opening, loading and playing are the player model's. An address that
// is a complete http or https address after normalisation opens by itself 0.45 s after the last
// change; at most one automatic open is pending.
//
// Main thread only. The player model and the scheduler must outlive the panel.
class NetworkPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The network panel belongs to the main window")
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString movieName READ movieName WRITE setMovieName NOTIFY movieNameChanged)
    Q_PROPERTY(bool showMovieName READ showMovieName WRITE setShowMovieName NOTIFY showMovieNameChanged)
    Q_PROPERTY(bool movieNameToggleHovered READ movieNameToggleHovered WRITE setMovieNameToggleHovered NOTIFY
                   movieNameToggleHoveredChanged)
    Q_PROPERTY(bool isStreamAddressFocused READ isStreamAddressFocused WRITE setStreamAddressFocused NOTIFY
                   isStreamAddressFocusedChanged)
    Q_PROPERTY(QString movieNameToggleToolTip READ movieNameToggleToolTip NOTIFY showMovieNameChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString openButtonText READ openButtonText NOTIFY isLoadingChanged)
    // What a running playlist download has received so far ("Downloading playlist: 3.2 MB so far");
    // empty when none runs or nothing has arrived yet.
    Q_PROPERTY(QString loadingProgressText READ loadingProgressText NOTIFY loadingProgressTextChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasChannels READ hasChannels NOTIFY hasChannelsChanged)
    Q_PROPERTY(ChannelListModel *channels READ channels CONSTANT)
    // The programme guide of the list: the rows' now and next, the guide panel, its loading line.
    Q_PROPERTY(ProgrammeGuide *guide READ guide CONSTANT)

public:
    static constexpr std::chrono::milliseconds automaticOpenDelay{450};

    explicit NetworkPanelModel(PlayerModel &player, TaskScheduler &scheduler = TaskScheduler::mainThread(),
                               QObject *parent = nullptr);
    // Withdraws the rows from the player's channel zapper.
    ~NetworkPanelModel() override;

    QString address() const { return address_; }
    // What the address field does on every change of its text (handleAddressChange).
    void setAddress(const QString &text);
    QString movieName() const { return movieName_; }
    // An edit of the name field: the stream title follows it.
    void setMovieName(const QString &text);
    bool showMovieName() const { return showMovieName_; }
    void setShowMovieName(bool show);
    bool movieNameToggleHovered() const { return movieNameToggleHovered_; }
    void setMovieNameToggleHovered(bool hovered);
    bool isStreamAddressFocused() const { return isStreamAddressFocused_; }
    void setStreamAddressFocused(bool focused);
    QString movieNameToggleToolTip() const;
    bool isLoading() const;
    QString openButtonText() const;
    QString loadingProgressText() const;
    QString errorMessage() const;
    bool hasChannels() const;
    ChannelListModel *channels() { return &channels_; }
    ProgrammeGuide *guide() { return &guide_; }

    // The open button and Return in the address field: opens the address as typed.
    Q_INVOKABLE void openStream();
    // "Local M3U": resets the search and the filters, then asks for a playlist file.
    Q_INVOKABLE void importLocalPlaylist();
    // The clear button: empties the fields, the search and the filters, stops network playback and
    // puts the keyboard focus in the address field.
    Q_INVOKABLE void clearNetworkStream();
    // Return in the name field.
    Q_INVOKABLE void submitMovieName();
    Q_INVOKABLE void toggleMovieName() { setShowMovieName(!showMovieName_); }
    // The library's saved lists, whose guide addresses the guide reads too (none: only the lists'
    // own). They must outlive the panel or be unset first.
    void setSavedPlaylists(SavedPlaylists *playlists);
    // "Programme Guide": opens the guide panel on the channel playing, else on the row selected
    // (-1: none), else on the first row.
    Q_INVOKABLE void openProgrammeGuide(int selectedRow);

signals:
    void addressChanged();
    void movieNameChanged();
    void showMovieNameChanged();
    void movieNameToggleHoveredChanged();
    void isStreamAddressFocusedChanged();
    void isLoadingChanged();
    void loadingProgressTextChanged();
    void errorMessageChanged();
    void hasChannelsChanged();

private:
    void showPlaylist();
    void markPlayingChannel();
    void handleAddressChange(const QString &text);
    void scheduleAutomaticOpen(const QString &text);
    void writeAddress(const QString &text);
    void writeMovieName(const QString &text);

    PlayerModel &player_;
    ProgrammeGuide guide_;
    QPointer<SavedPlaylists> savedPlaylists_;
    ChannelListModel channels_;
    DelayedTask autoOpenTask_;
    QString address_;
    QString movieName_;
    bool showMovieName_ = false;
    bool movieNameToggleHovered_ = false;
    bool isStreamAddressFocused_ = false;
};
