#pragma once

#include "channelcatalogue.h"
#include "guideindex.h"
#include "guideloader.h"
#include "guidepanelmodel.h"
#include "guidetext.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PlayerModel;

// The programme guide of the loaded channel list: where it comes from, when it is read again, and
// what each channel has on now and next.
//
// When the player's list changes, its guide addresses (those its header names, then the one the
// user set for the saved list) are looked up in the cache first, which shows the programmes at once;
// a guide missing there or read more than 12 hours ago is downloaded again, and so is any guide on
// refresh(). Failures go to the player's toast. While a guide loads the list stays usable and
// progressText tells how far it got.
//
// Entries are the positions in the player's list. Their now and next move on by themselves: one
// timer wakes at the next programme change of any channel of the list (and at least once a minute,
// for the rows' progress lines) and nowChanged() tells the views.
//
// Main thread only. The player model must outlive the guide.
class ProgrammeGuide : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasGuide READ hasGuide NOTIFY guideChanged)
    // Whether the list has a guide address to read (and "Refresh Guide" makes sense).
    Q_PROPERTY(bool hasGuideAddress READ hasGuideAddress NOTIFY guideAddressesChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // "Loading guide… 34 MB" while a guide loads, empty otherwise.
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressTextChanged)
    // Whether the channel search also finds a channel by the title on now.
    Q_PROPERTY(bool searchesTitles READ searchesTitles WRITE setSearchesTitles NOTIFY searchesTitlesChanged)
    Q_PROPERTY(GuidePanelModel *panel READ panel CONSTANT)

public:
    // Seconds since 1970, UTC.
    using Clock = std::function<qint64()>;
    // The guide address the user set for the saved list at a playlist address; empty for none.
    using SavedGuideAddress = std::function<QString(const QString &playlistAddress)>;

    static constexpr qint64 refreshAfterSeconds = 12 * 3600;

    ProgrammeGuide(PlayerModel &player, QNetworkAccessManager &network, GuideLoaderLimits limits = {},
                   QObject *parent = nullptr);
    ~ProgrammeGuide() override;

    // For tests: the time the guide goes by. Call before a list is loaded.
    void setClock(Clock clock);
    void setSavedGuideAddress(SavedGuideAddress lookup);
    // The saved lists changed: when the guide address of the current list is another now, its guide
    // is read again.
    void savedGuideAddressChanged();

    bool hasGuide() const { return index_ != nullptr; }
    bool hasGuideAddress() const { return !addresses_.isEmpty(); }
    bool isLoading() const { return loader_.isLoading(); }
    QString progressText() const;
    bool searchesTitles() const { return searchesTitles_; }
    void setSearchesTitles(bool searches);
    GuidePanelModel *panel() { return &panel_; }

    QStringList guideAddresses() const { return addresses_; }
    std::shared_ptr<const GuideIndex> index() const { return index_; }
    qint64 nowSeconds() const { return clock_(); }
    // When the timer next wakes (seconds since 1970); 0 when it does not run.
    qint64 nextChangeSeconds() const { return nextChangeSeconds_; }

    // The guide channel of an entry, -1 for none.
    qint32 channelOf(qsizetype entry) const;
    NowNext nowNext(qsizetype entry) const;
    // The title on now of an entry; empty without one.
    QString nowTitle(qsizetype entry) const;
    // How far the programme on now has run, 0 to 1; -1 without one.
    double nowProgress(qsizetype entry) const;
    // The row's tooltip with the times, the next programme and the description's first lines.
    QString toolTip(qsizetype entry, const QString &rowToolTip) const;

    // "Refresh Guide": downloads the list's guide again.
    Q_INVOKABLE void refresh();
    // "Programme Guide": opens the panel on an entry (-1: none).
    Q_INVOKABLE void openPanel(int entry);

signals:
    void guideChanged();
    void guideAddressesChanged();
    void isLoadingChanged();
    void progressTextChanged();
    void searchesTitlesChanged();
    // The time moved past a programme's end (or a minute on): titles and progress lines change.
    void nowChanged();

private:
    void playlistChanged();
    // The header's guide addresses, then the one the user set for the saved list.
    QStringList listGuideAddresses() const;
    QCoro::Task<> read(bool fromCacheFirst);
    void apply(std::shared_ptr<const GuideIndex> index, std::vector<qint32> channelOfEntry);
    void scheduleNextChange();
    void timeMoved();
    QList<GuideChannelKey> channelKeys() const;
    void report(const QStringList &messages);

    PlayerModel &player_;
    GuideLoader loader_;
    Clock clock_;
    SavedGuideAddress savedGuideAddress_;
    GuideTextStyle style_;
    GuidePanelModel panel_;
    QStringList addresses_;
    QString playlistAddress_;
    // The list's entries, whose guide keys are made each time a guide is read (only then are they
    // needed).
    ChannelCatalogue entries_;
    std::shared_ptr<const GuideIndex> index_;
    std::vector<qint32> channelOfEntry_;
    // The guide channels some entry shows, each once, in order.
    std::vector<qint32> matchedChannels_;
    // Each reading of the list's guide; a reading that finds a newer one begun stops.
    quint64 generation_ = 0;
    QTimer changeTimer_;
    qint64 nextChangeSeconds_ = 0;
    bool searchesTitles_ = true;
    bool wasLoading_ = false;
};
