#pragma once

#include "guidefeed.h"
#include "guideindex.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

struct GuideLoaderLimits {
    // Longest silence of a server before its download fails.
    std::chrono::milliseconds idleTimeout{30'000};
    // Longest time all the bodies may take, however steadily they trickle in.
    std::chrono::milliseconds deadline{600'000};
    // Largest body downloaded, and largest XML one body may inflate to: the largest real guides hold
    // a few hundred megabytes of XML.
    qint64 maximumBytes = qint64(1) << 30;
};

struct GuideLoadRequest {
    // http(s) addresses, file: addresses or absolute paths, read in this order into one guide.
    QStringList guideAddresses;
    // The channels of the list the guide is kept for; nothing: every channel of the guide.
    std::optional<QList<GuideChannelKey>> keys;
    qint64 nowSeconds = 0;
    // Where the guide read is kept for the next start; empty: nowhere.
    QString cachePath;
};

struct GuideLoadOutcome {
    // What was read from all the addresses together; null when nothing usable came.
    std::shared_ptr<const GuideIndex> index;
    // The guide channel of each key of the request, -1 where none matches (GuideIndex::match),
    // found on the worker: a list of 100,000 channels takes longer than a frame to match.
    std::vector<qint32> channelOfKey;
    // One line for the user per address that failed or was only partly read, and for a cache that
    // could not be written.
    QStringList messages;
};

// Reads programme guides: downloads them, or reads local files, and turns them into an index on a
// worker thread while the window stays free. A body flows through as it arrives (the main thread
// only hands its pieces on) and is never held whole. Caps: a silence limit, a deadline, a size
// limit on the download and on the XML it inflates to; no DTD or entity is ever fetched or
// expanded. Every failure ends up in the outcome's messages.
//
// One load is current at a time: starting another or cancel() makes the running one stale; a stale
// load stops its downloads and its reading, and its task ends with nothing.
//
// Thread: main thread only (reading runs on a worker thread of the loader's own).
class GuideLoader final : public QObject {
    Q_OBJECT

public:
    explicit GuideLoader(QNetworkAccessManager &network, GuideLoaderLimits limits = {},
                         QObject *parent = nullptr);
    ~GuideLoader() override;

    QCoro::Task<std::optional<GuideLoadOutcome>> load(GuideLoadRequest request);
    // The index kept at `cachePath` for `guideAddresses`, read and matched to `keys` on the worker;
    // a null index when there is none or it is not a guide cache of this version (it is then moved
    // aside).
    QCoro::Task<GuideLoadOutcome> readCache(QString cachePath, QStringList guideAddresses,
                                            QList<GuideChannelKey> keys);

    void cancel();

    bool isLoading() const { return current_ != nullptr; }
    // Body bytes read so far by the current load; 0 when none runs.
    qint64 bytesReceived() const { return bytesReceived_; }

    const GuideLoaderLimits &limits() const { return limits_; }

signals:
    void bytesReceivedChanged();

private:
    struct Load;
    void startNextBody(Load &load);
    void pump(Load &load);
    void bodyFinished(Load &load);
    void setBytesReceived(qint64 bytes);

    QNetworkAccessManager &network_;
    GuideLoaderLimits limits_;
    QThreadPool pool_;
    std::unique_ptr<Load> current_;
    qint64 bytesReceived_ = 0;
};
