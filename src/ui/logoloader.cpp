/*
 * Answers each logo request from memory when it can, and otherwise runs one job per address and
 * size that requesters join as waiters. A job for a local file goes straight to a worker, while a
 * network job may first look in the disk cache, then queues for a download slot and has its bytes
 * decoded on a worker. Jobs, queue and caches are touched on the loader's thread only: workers get
 * copies and hand their image back through a continuation. Those paths meet in finish(), which
 * fills a cache before it answers the waiters.
 */
#include "logoloader.h"

#include "sharednetwork.h"
#include "statefolders.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <array>

namespace {

// Raster formats only: a markup format can make its decoder do unbounded work.
constexpr std::array<QByteArrayView, 6> allowedFormats = {"png", "jpeg", "jpg", "gif", "webp", "bmp"};

// How many logos without a picture the loader remembers.
constexpr int rememberedFailures = 4096;

QString cacheKey(const QUrl &url, QSize size)
{
    // The size is part of the key, so one address wanted at 40x40 and at 80x80 makes two jobs and
    // two tiles.
    return QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height()) + url.toString(QUrl::FullyEncoded);
}

// The disk cache's file for `key`; empty when the cache folder cannot be made. Any thread.
QString diskCachePath(const QString &key)
{
    // The digest turns an address of any length and any characters into 64 hex digits, which fit a
    // file name.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return StateFolders::filePath(StateFolders::Kind::cache,
                                  QStringLiteral("logos/") + QString::fromLatin1(hash))
        .value_or(QString());
}

// At most `maximumBytes + 1` bytes of the regular file at `path`, so that a larger file shows as such.
// Anything else (a pipe, a device) could block a worker or never end.
QByteArray readCapped(const QString &path, qint64 maximumBytes)
{
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // With a limit of 2097152 bytes this reads up to 2097153, which decodeLogo() then refuses
    // instead of decoding a truncated picture.
    return file.read(maximumBytes + 1);
}

} // namespace

QImage decodeLogo(const QByteArray &bytes, QSize size, const LogoLoaderLimits &limits)
{
    if (bytes.isEmpty() || bytes.size() > limits.maximumBytes || size.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // No format was set on the reader, so this is detected from the bytes; a file's extension
    // plays no part.
    const QByteArray format = reader.format();
    if (std::find(allowedFormats.begin(), allowedFormats.end(), QByteArrayView(format)) ==
        allowedFormats.end())
        return {};
    // The declared size is checked before any pixels are decoded. With the default limits
    // 4096x4096 passes both side checks but is refused for its 16777216 pixels. A format that
    // cannot tell its size beforehand yields an empty one and is refused too.
    const QSize declared = reader.size();
    if (declared.isEmpty() || declared.width() > limits.maximumSide ||
        declared.height() > limits.maximumSide ||
        qint64(declared.width()) * declared.height() > limits.maximumPixels)
        return {};
    // A 400x100 picture for a 40x40 tile decodes at 40x10. One of 1000x1 would come out as 40x0,
    // so each side is raised to at least 1. Smaller pictures keep their size.
    if (declared.width() > size.width() || declared.height() > size.height())
        reader.setScaledSize(declared.scaled(size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Formats that ignore the scaled size (and a lying header) still end at tile size.
    if (image.width() > size.width() || image.height() > size.height())
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

LogoLoader::LogoLoader(QNetworkAccessManager &network, LogoLoaderLimits limits, LogoDiskCache diskCache,
                       QObject *parent)
    : QObject(parent)
    , network_(network)
    , limits_(limits)
    , diskCache_(diskCache)
    , tiles_(limits.memoryCacheBytes)
    , failures_(rememberedFailures)
{
    // Two decodes at a time bound the memory a burst of large (but allowed) pictures holds.
    workers_.setMaxThreadCount(2);
}

// Waiters still pending are never answered. Replies are disconnected before the abort, because its
// finished signal would otherwise run finishDownload() on an object being torn down.
LogoLoader::~LogoLoader()
{
    for (const std::shared_ptr<Job> &job : std::as_const(jobs_)) {
        for (const Waiter &waiter : std::as_const(job->waiters))
            disconnect(waiter.destroyedConnection);
        if (QNetworkReply *reply = job->reply) {
            disconnect(reply, nullptr, this, nullptr);
            reply->abort();
            reply->deleteLater();
        }
    }
    // Decodes still running hold only copies of their bytes; wait so none outlives its pool.
    workers_.waitForDone();
}

void LogoLoader::load(const QUrl &url, QSize size, QObject *receiver, Done done)
{
    const QString key = cacheKey(url, size);
    if (const QImage *tile = tiles_.object(key)) {
        done(*tile);
        return;
    }
    // A known failure is answered at once, without a job. A null receiver is refused here because
    // the waiter's lifetime hangs on its destroyed signal.
    if (failures_.contains(key) || size.isEmpty() || !receiver) {
        done({});
        return;
    }
    std::shared_ptr<Job> &job = jobs_[key];
    const bool isNew = !job;
    if (isNew) {
        job = std::make_shared<Job>();
        job->url = url;
        job->size = size;
    }
    Waiter waiter{receiver, {}, std::move(done)};
    waiter.destroyedConnection =
        connect(receiver, &QObject::destroyed, this, [this, key, receiver] { dropWaiter(key, receiver); });
    job->waiters.append(std::move(waiter));
    // Last, once the waiter is in the job: without the disk cache start() goes directly to
    // enqueue(), which discards a job that has no waiters.
    if (isNew)
        start(key);
}

void LogoLoader::start(const QString &key)
{
    // Workers capture the size and limits by value and never touch the job, which the main thread
    // may change or remove meanwhile.
    const std::shared_ptr<Job> job = jobs_.value(key);
    const LogoLoaderLimits limits = limits_;
    const QSize size = job->size;
    if (job->url.isLocalFile()) {
        QtConcurrent::run(&workers_, [path = job->url.toLocalFile(), size, limits] {
            return decodeLogo(readCapped(path, limits.maximumBytes), size, limits);
        }).then(this, [this, key](const QImage &image) { finish(key, image); });
        return;
    }
    if (diskCache_ == LogoDiskCache::off) {
        enqueue(key);
        return;
    }
    QtConcurrent::run(&workers_, [key, size, limits] {
        const QString path = diskCachePath(key);
        return path.isEmpty() ? QImage() : decodeLogo(readCapped(path, limits.maximumBytes), size, limits);
    }).then(this, [this, key](const QImage &image) {
        // A miss, or a cached file that does not decode, is no failure of the logo: it falls
        // through to a download and leaves failures_ alone.
        if (!image.isNull())
            finish(key, image);
        else if (jobs_.contains(key))
            enqueue(key);
    });
}

void LogoLoader::enqueue(const QString &key)
{
    // The receivers may all have been destroyed during the disk lookup; the job is then dropped
    // before it costs a transfer.
    if (const std::shared_ptr<Job> job = jobs_.value(key); job && !job->waiters.isEmpty()) {
        job->isQueued = true;
        queue_.append(key);
        startDownloads();
    } else {
        jobs_.remove(key);
    }
}

void LogoLoader::startDownloads()
{
    while (downloadCount_ < limits_.concurrentDownloads && !queue_.isEmpty()) {
        const QString key = queue_.takeFirst();
        if (const std::shared_ptr<Job> job = jobs_.value(key)) {
            job->isQueued = false;
            download(key, *job);
        }
    }
}

void LogoLoader::download(const QString &key, Job &job)
{
    QNetworkRequest request(job.url);
    // This timeout ends a transfer that stalls, but each byte that arrives renews it. The deadline
    // timer below bounds the whole transfer.
    request.setTransferTimeout(static_cast<int>(limits_.timeout.count()));
    QNetworkReply *reply = network_.get(request);
    job.reply = reply;
    ++downloadCount_;
    const qint64 maximumBytes = limits_.maximumBytes;
    auto breakLimit = [this, key, reply] {
        // The flag is set before the abort so that finishDownload() finds it. Comparing the reply
        // keeps a late signal from marking a newer job under the same key.
        if (const std::shared_ptr<Job> current = jobs_.value(key); current && current->reply == reply) {
            current->brokeLimit = true;
            current->body.clear();
        }
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, maximumBytes, breakLimit] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maximumBytes)
            breakLimit();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, key, reply, maximumBytes, breakLimit] {
        const std::shared_ptr<Job> current = jobs_.value(key);
        if (!current || current->reply != reply)
            return;
        // The announced length may be absent or wrong, so received bytes are counted as well. With
        // 2000000 held and 200000 waiting, the sum exceeds 2097152 and the transfer stops before
        // those bytes are copied.
        if (current->body.size() + reply->bytesAvailable() > maximumBytes) {
            breakLimit();
            return;
        }
        current->body += reply->readAll();
    });
    // As a child of the reply the timer goes away with it, so it cannot fire for a finished
    // transfer that has been deleted.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, breakLimit);
    deadline->start(limits_.timeout);
    connect(reply, &QNetworkReply::finished, this, [this, key] { finishDownload(key); });
}

void LogoLoader::finishDownload(const QString &key)
{
    // Each started reply gives its slot back here, whether it succeeded, failed or was aborted.
    --downloadCount_;
    const std::shared_ptr<Job> job = jobs_.value(key);
    QNetworkReply *reply = job ? job->reply.data() : nullptr;
    if (reply) {
        reply->deleteLater();
        job->reply = nullptr;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (job->waiters.isEmpty()) {
            // Every row that wanted it went away: nothing is known about the logo itself.
            jobs_.remove(key);
        } else if (job->brokeLimit || reply->error() != QNetworkReply::NoError || status < 200 ||
                   status > 299) {
            finish(key, {});
        } else {
            // Takes what arrived since the last readyRead; decodeLogo() checks the total size
            // again. The exchange empties the job's body, since the job itself stays in jobs_
            // until the decode ends so that new requests can still join it.
            job->body += reply->readAll();
            decode(key, std::exchange(job->body, {}));
        }
    }
    // Later, not now: a transfer stopped because its row went away is usually one of many going at
    // once (the list scrolled or was cleared), and the logos waiting their turn may be dropped next.
    QMetaObject::invokeMethod(this, &LogoLoader::startDownloads, Qt::QueuedConnection);
}

void LogoLoader::decode(const QString &key, QByteArray bytes)
{
    const std::shared_ptr<Job> job = jobs_.value(key);
    const LogoLoaderLimits limits = limits_;
    const bool keepOnDisk = diskCache_ == LogoDiskCache::inCacheFolder;
    // The scaled tile is what gets stored, not the downloaded bytes, so a later run decodes a
    // small PNG. Encoding and writing happen on the worker to keep the main thread free.
    QtConcurrent::run(&workers_, [key, bytes = std::move(bytes), size = job->size, limits, keepOnDisk] {
        QImage image = decodeLogo(bytes, size, limits);
        if (!image.isNull() && keepOnDisk) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // A cache that cannot be written only costs the next run a download.
            if (const QString path = diskCachePath(key); !path.isEmpty() && image.save(&buffer, "PNG"))
                StateFolders::writeAtomically(path, png);
        }
        return image;
    }).then(this, [this, key](const QImage &image) { finish(key, image); });
}

void LogoLoader::finish(const QString &key, const QImage &image)
{
    // The job leaves jobs_ and the result enters a cache before the callbacks run, so a callback
    // that asks for the same logo again does not join a finished job.
    const std::shared_ptr<Job> job = jobs_.take(key);
    // Each failure costs 1, so the cache holds at most 4096 keys; one pushed out may be tried
    // again. Tiles cost their bytes instead: 40x40 at 4 bytes a pixel counts 6400.
    if (image.isNull())
        failures_.insert(key, new bool(true));
    else
        tiles_.insert(key, new QImage(image), image.sizeInBytes());
    if (!job)
        return;
    for (const Waiter &waiter : std::as_const(job->waiters)) {
        disconnect(waiter.destroyedConnection);
        waiter.done(image);
    }
}

void LogoLoader::dropWaiter(const QString &key, const QObject *receiver)
{
    const std::shared_ptr<Job> job = jobs_.value(key);
    if (!job)
        return;
    // The receiver is already being destroyed, so its address is only compared. This removes all
    // its waiters if it asked more than once.
    job->waiters.removeIf([receiver](const Waiter &waiter) { return waiter.receiver == receiver; });
    if (!job->waiters.isEmpty())
        return;
    if (job->isQueued) {
        queue_.removeOne(key);
        jobs_.remove(key);
    } else if (QNetworkReply *reply = job->reply) {
        // The abort ends in finishDownload(), which sees no waiters and removes the job without
        // recording a failure.
        reply->abort();
    }
    // A decode already running finishes into the caches.
}
