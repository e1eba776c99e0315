#pragma once

#include "installedinstance.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

// What one channel logo may cost. A logo is a tile a few dozen points wide: anything near these
// limits is not a logo but an accident or an attack on the program's memory.
struct LogoLoaderLimits {
    // Largest file accepted, announced or received.
    qint64 maximumBytes = 2 * 1024 * 1024;
    // Longest a logo may take from its request to its last byte, however steadily it trickles.
    std::chrono::milliseconds timeout{15'000};
    // Logos downloaded at the same time; the others wait their turn.
    int concurrentDownloads = 4;
    // Largest width or height, and largest area, a file may declare. Formats that cannot decode at a
    // smaller size hold the whole declared picture while they decode.
    int maximumSide = 8192;
    qint64 maximumPixels = 8 * 1024 * 1024;
    // Bytes of decoded tiles kept in memory for rows that come back into view.
    qint64 memoryCacheBytes = 8 * 1024 * 1024;
};

// Whether decoded tiles are also kept in the program's cache folder between runs.
enum class LogoDiskCache { off, inCacheFolder };

// Loads channel logos for the list's tiles, within LogoLoaderLimits.
//
// A logo comes from the network (http, https) or a local file, and is decoded on worker threads,
// scaled down to fit the size asked for (PNG, JPEG, GIF, WebP and BMP only; markup formats such as
// SVG are refused). Requests for the same address and size share one transfer. A logo that breaks
// a limit, fails to arrive or does not decode ends with a null image and is not asked for again
// while the loader lives. Decoded tiles are kept in a memory cache bounded by
// `memoryCacheBytes` and, when enabled, as PNG files under the cache folder's "logos/", named by a
// hash of the address and size.
//
// Thread: main thread only (decoding and the disk cache run on the loader's own thread pool).
class LogoLoader final : public QObject, public InstalledInstance<LogoLoader> {
    Q_OBJECT

public:
    using Done = std::function<void(const QImage &)>;

    explicit LogoLoader(QNetworkAccessManager &network, LogoLoaderLimits limits = {},
                        LogoDiskCache diskCache = LogoDiskCache::off, QObject *parent = nullptr);
    ~LogoLoader() override;

    // The program's loader, installed by the application shell (see InstalledInstance): on the shared
    // network access manager, with the disk cache. The rows' logos load through it; without one
    // installed they keep their placeholders.

    // Asks for the logo at `url` scaled to fit `size` (never enlarged). `done` runs once on the main
    // thread with the tile, or a null image when there is none; at once when the answer is known.
    // It never runs once `receiver` is destroyed, and destroying every receiver of a logo that is
    // still waiting or downloading drops it and stops its transfer.
    void load(const QUrl &url, QSize size, QObject *receiver, Done done);

    // Transfers running now.
    int downloadCount() const { return downloadCount_; }

private:
    struct Waiter {
        const QObject *receiver = nullptr;
        QMetaObject::Connection destroyedConnection;
        Done done;
    };
    struct Job {
        QUrl url;
        QSize size;
        QList<Waiter> waiters;
        QPointer<class QNetworkReply> reply;
        QByteArray body;
        bool isQueued = false;
        bool brokeLimit = false;
    };

    void start(const QString &key);
    void enqueue(const QString &key);
    void startDownloads();
    void download(const QString &key, Job &job);
    void finishDownload(const QString &key);
    void decode(const QString &key, QByteArray bytes);
    void finish(const QString &key, const QImage &image);
    void dropWaiter(const QString &key, const QObject *receiver);

    QNetworkAccessManager &network_;
    LogoLoaderLimits limits_;
    LogoDiskCache diskCache_;
    QThreadPool workers_;
    QHash<QString, std::shared_ptr<Job>> jobs_;
    QList<QString> queue_;
    int downloadCount_ = 0;
    QCache<QString, QImage> tiles_;
    // Logos known to have none; a bounded number of keys.
    QCache<QString, bool> failures_;
};

// Decodes `bytes` as a raster image scaled down to fit `size`; a null image when the format is not
// allowed, the declared dimensions break `limits` or the data is malformed. Any thread.
QImage decodeLogo(const QByteArray &bytes, QSize size, const LogoLoaderLimits &limits);
