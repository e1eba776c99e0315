/*
 * Reads guides on two sides joined by a GuideFeed: the main thread downloads one body after
 * another and hands on its pieces, while readGuides, on the pool's single thread, takes them in
 * the same order, parses them and builds the index. load() starts both sides and awaits the
 * worker. startNextBody, pump and bodyFinished form the download cycle, in which the end of one
 * reply starts the next body. Unless the load is cancelled, each address must end in the feed
 * once, since the worker counts bodies and knows them by their order alone.
 */
#include "guideloader.h"

#include "downloadfailure.h"
#include "guidecache.h"
#include "guideparse.h"
#include "sourcerouter.h"
#include "statefolders.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

constexpr qsizetype pieceBytes = 256 * 1024;
// While the feed is full, pump looks again after this long: a reply whose buffer is full may send
// no further readyRead to wake it.
constexpr std::chrono::milliseconds pumpRetry{5};
// The worker's byte count is polled at this pace, so the window hears of progress at most about
// five times a second.
constexpr std::chrono::milliseconds progressInterval{200};

// A guide address as a local path, or empty when it is not one.
QString localPath(const QString &address)
{
    // Taken as it stands before any URL parsing, so that a file named "/tv/a#1.xml" keeps its "#1"
    // instead of losing it as a fragment.
    if (address.startsWith(u'/')) {
        return address;
    }
    const QUrl url(address);
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// What the worker needs, held by value, so that it never reaches into the loader or its Load,
// which the main thread may change or drop meanwhile. Only the feed is shared between the two.
struct WorkerInput {
    std::shared_ptr<GuideFeed> feed;
    int bodyCount = 0;
    std::optional<QList<GuideChannelKey>> keys;
    QStringList guideAddresses;
    qint64 nowSeconds = 0;
    qint64 maximumBytes = 0;
    QString cachePath;
};

// Reads a local guide file into the parse; the reason it broke off, if it did.
QString readFile(GuideFeed &feed, GuideParse &parse, const QString &path, qint64 maximumBytes)
{
    const QFileInfo info(path);
    // A device or a pipe could block or never end.
    if (!info.isFile()) {
        return info.exists() ? QStringLiteral("The guide %1 is not a regular file.").arg(path)
                             : QStringLiteral("The guide file %1 does not exist.").arg(path);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    QByteArray piece(pieceBytes, Qt::Uninitialized);
    qint64 total = 0;
    while (!feed.isCancelled()) {
        const qint64 read = file.read(piece.data(), piece.size());
        if (read < 0) {
            return file.errorString();
        }
        if (read == 0) {
            return {};
        }
        total += read;
        feed.addBytesRead(read);
        // Counts bytes as they lie in the file, compressed or not; the parse is given the same
        // limit for itself. A file of exactly maximumBytes still passes.
        if (total > maximumBytes) {
            return QStringLiteral("The guide is larger than %1.").arg(megabytesText(maximumBytes));
        }
        // The parse refusing more is no failure of the file, so no reason is returned; readGuides
        // gets the parse's own from finish().
        if (!parse.push(piece.constData(), read)) {
            return {};
        }
    }
    return {};
}

// Runs on the loader's worker thread.
std::optional<GuideLoadOutcome> readGuides(const WorkerInput &input)
{
    GuideFeed &feed = *input.feed;
    GuideParse parse(input.keys, input.nowSeconds, input.maximumBytes);
    GuideLoadOutcome outcome;
    for (int body = 0; body < input.bodyCount; ++body) {
        // One parse gathers all the bodies into one index, so it is told where each body after the
        // first begins.
        if (body > 0) {
            parse.beginBody();
        }
        QString failure;
        bool downloaded = true;
        bool reading = true;
        bool anyBytes = false;
        for (bool more = true; more;) {
            GuideFeed::Item item = feed.take();
            switch (item.kind) {
            case GuideFeed::Item::Kind::cancelled:
                return std::nullopt;
            case GuideFeed::Item::Kind::bytes:
                anyBytes = true;
                feed.addBytesRead(item.bytes.size());
                // After a refusal the loop still takes this body's items up to its end; those
                // already queued would otherwise be read as part of the next body. refuseBody lets
                // pump stop the download.
                if (reading && !parse.push(item.bytes)) {
                    reading = false;
                    feed.refuseBody(body);
                }
                break;
            case GuideFeed::Item::Kind::endOfBody:
                failure = item.text;
                more = false;
                break;
            case GuideFeed::Item::Kind::localFile:
                failure = readFile(feed, parse, item.text, input.maximumBytes);
                anyBytes = parse.xmlBytes() > 0;
                downloaded = false;
                more = false;
                break;
            }
        }
        // readFile returns an empty reason when cancelled, just as for a file read to its end, so
        // the two are told apart here.
        if (feed.isCancelled()) {
            return std::nullopt;
        }
        const QString address = input.guideAddresses.value(body);
        // Nothing of this body arrived, so the reason alone makes the message. finish() still
        // closes the body before the next beginBody.
        if (!failure.isEmpty() && !anyBytes) {
            outcome.messages << (downloaded ? QStringLiteral("The guide %1 could not be downloaded: %2")
                                            : QStringLiteral("The guide %1 could not be read: %2"))
                                    .arg(address, failure);
            parse.finish();
            continue;
        }
        const GuideReadResult result = parse.finish(failure);
        if (!failure.isEmpty() && result.status == GuideReadStatus::notXmltv && result.reason == failure) {
            // The download broke off before the guide began: a network failure, not a bad guide.
            outcome.messages
                << QStringLiteral("The guide %1 could not be downloaded: %2").arg(address, failure);
        } else if (const QString message = guideReadMessage(result); !message.isEmpty()) {
            outcome.messages << message;
        }
    }
    auto index = std::make_shared<GuideIndex>(parse.takeIndex());
    // Without programmes the outcome carries only messages, and the cache file is left as it was
    // rather than overwritten with an empty guide.
    if (index->programmes().empty()) {
        return outcome;
    }
    if (!input.cachePath.isEmpty()) {
        QString error;
        // A failed write adds a message but does not fail the load: the index is still handed
        // over.
        if (!StateFolders::writeAtomically(input.cachePath,
                                           GuideCache::serialize(*index, input.guideAddresses), &error)) {
            outcome.messages
                << QStringLiteral("The guide could not be kept for the next start: %1").arg(error);
        }
    }
    if (input.keys) {
        outcome.channelOfKey = index->match(*input.keys);
    }
    outcome.index = std::move(index);
    return outcome;
}

// Runs on the worker thread. A file that cannot be opened gives an empty outcome without a
// message, as on a first start; one that does not deserialize is moved aside too, so the next
// start does not stumble over it again.
GuideLoadOutcome readCacheFile(const QString &path, const QStringList &guideAddresses,
                               const QList<GuideChannelKey> &keys)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    file.close();
    std::optional<GuideIndex> index = GuideCache::deserialize(bytes, guideAddresses);
    if (!index) {
        StateFolders::moveAside(path);
        return {};
    }
    GuideLoadOutcome outcome;
    outcome.channelOfKey = index->match(keys);
    outcome.index = std::make_shared<const GuideIndex>(std::move(*index));
    return outcome;
}

} // namespace

// The main thread's state of one load. The handlers of its timers and reply keep a reference to
// it, so it must stay at one address while they are connected; the timers go with it.
struct GuideLoader::Load {
    std::shared_ptr<GuideFeed> feed;
    QStringList addresses;
    int nextBody = 0;
    int body = -1;
    QPointer<QNetworkReply> reply;
    // Counted anew for each body, as the size limit holds for one download and not for their sum.
    qint64 bodyBytes = 0;
    // Set before abort() is called, because abort() can emit finished before it returns and
    // bodyFinished reads the reason there.
    QString abortReason;
    QTimer deadline;
    QTimer pumpTimer;
    QTimer progressTimer;
};

GuideLoader::GuideLoader(QNetworkAccessManager &network, GuideLoaderLimits limits, QObject *parent)
    : QObject(parent)
    , network_(network)
    , limits_(limits)
{
    // With a single thread, the reader of a new load waits until a stale one has left, and a cache
    // read never runs beside a load's reader.
    pool_.setMaxThreadCount(1);
}

GuideLoader::~GuideLoader()
{
    // Cancelled before the wait: the worker could otherwise sit waiting for pieces that this
    // thread, blocked here, would never append.
    cancel();
    pool_.waitForDone();
}

void GuideLoader::cancel()
{
    if (!current_) {
        return;
    }
    // Taken out of current_ first, so isLoading() is already false when the byte count below is
    // signalled.
    std::unique_ptr<Load> load = std::move(current_);
    load->feed->cancel();
    if (QNetworkReply *reply = load->reply) {
        load->reply = nullptr;
        // Disconnected before the abort, whose finished signal would otherwise run bodyFinished
        // and start the next download of a cancelled load.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    setBytesReceived(0);
}

void GuideLoader::setBytesReceived(qint64 bytes)
{
    if (bytesReceived_ != bytes) {
        bytesReceived_ = bytes;
        emit bytesReceivedChanged();
    }
}

void GuideLoader::startNextBody(Load &load)
{
    while (load.nextBody < load.addresses.size()) {
        load.body = load.nextBody++;
        const QString &address = load.addresses[load.body];
        if (const QString path = localPath(address); !path.isEmpty()) {
            load.feed->readLocalFile(path);
            continue;
        }
        const QUrl url(address);
        if (!SourceRouter::isWebAddress(url)) {
            // An unusable address still ends its body, or the worker would take the next address's
            // pieces for this one's.
            load.feed->endBody(QStringLiteral("It is neither a web address nor a file."));
            continue;
        }
        QNetworkRequest request(url);
        request.setTransferTimeout(static_cast<int>(limits_.idleTimeout.count()));
        // Asked for by name, a gzip body comes through as it is and is inflated on the worker (it
        // is told by its first bytes), rather than by the network stack on the main thread.
        request.setRawHeader("Accept-Encoding", "gzip");
        QNetworkReply *reply = network_.get(request);
        // What waits in the reply is bounded too: the socket is not read while the worker catches up.
        reply->setReadBufferSize(2 * pieceBytes);
        load.reply = reply;
        load.bodyBytes = 0;
        load.abortReason.clear();
        // The reply can outlive the Load these handlers refer to, so cancel() disconnects them
        // before letting the Load go.
        connect(reply, &QNetworkReply::readyRead, this, [this, &load] { pump(load); });
        connect(reply, &QNetworkReply::finished, this, [this, &load] { bodyFinished(load); });
        return;
    }
}

void GuideLoader::pump(Load &load)
{
    QNetworkReply *reply = load.reply;
    if (!reply) {
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply without a status counts as a body. With one, 200 passes and 404 does not, so the
    // text of an error page never reaches the parse.
    const bool isBody = !status.isValid() || (status.toInt() >= 200 && status.toInt() <= 299);
    // The abort leads to bodyFinished, which ends the body without a failure: the worker already
    // has the parse's own reason.
    if (load.feed->isBodyRefused(load.body) && reply->isRunning()) {
        reply->abort();
        return;
    }
    while (reply->bytesAvailable() > 0) {
        if (!isBody) {
            // An error page is not read, only let through so the reply can end.
            reply->skip(reply->bytesAvailable());
            return;
        }
        // Only a running reply waits for room. Once it has finished no later call would come for
        // the rest, so that is appended even to a full feed.
        if (!load.feed->hasRoom() && reply->isRunning()) {
            load.pumpTimer.start(pumpRetry);
            return;
        }
        QByteArray piece = reply->read(pieceBytes);
        load.bodyBytes += piece.size();
        if (load.bodyBytes > limits_.maximumBytes) {
            load.abortReason =
                QStringLiteral("The guide is larger than %1.").arg(megabytesText(limits_.maximumBytes));
            // bodyFinished may run inside this call and move the load on to its next body, so
            // nothing more is done with it here.
            reply->abort();
            return;
        }
        load.feed->append(std::move(piece));
    }
}

void GuideLoader::bodyFinished(Load &load)
{
    QNetworkReply *reply = load.reply;
    if (!reply) {
        return;
    }
    // Fetches what is still in the reply, such as pieces left there while the feed was full. After
    // an abort or a refusal the rest is not wanted.
    if (load.abortReason.isEmpty() && !load.feed->isBodyRefused(load.body)) {
        pump(load);
    }
    load.reply = nullptr;
    load.pumpTimer.stop();
    // Read after the last pump, which may itself have found the body too large. It goes before the
    // reply's own error, which after an abort would only tell of the cancelling.
    QString failure = load.abortReason;
    if (failure.isEmpty() && !load.feed->isBodyRefused(load.body)) {
        failure = downloadFailureText(*reply);
    }
    // Deleted later, since this runs inside the reply's own signal.
    reply->deleteLater();
    // Must come before startNextBody, which may queue a local file at once.
    load.feed->endBody(failure);
    startNextBody(load);
}

QCoro::Task<std::optional<GuideLoadOutcome>> GuideLoader::load(GuideLoadRequest request)
{
    cancel();
    current_ = std::make_unique<Load>();
    Load &load = *current_;
    const Load *const identity = &load;
    // The loader may be destroyed while the task waits, so this is asked before any member is
    // touched again.
    const QPointer<GuideLoader> self(this);
    auto isCurrent = [&self, identity] {
        return self && self->current_.get() == identity;
    };

    load.feed = std::make_shared<GuideFeed>();
    load.addresses = request.guideAddresses;
    load.pumpTimer.setSingleShot(true);
    connect(&load.pumpTimer, &QTimer::timeout, this, [this, &load] { pump(load); });
    load.deadline.setSingleShot(true);
    connect(&load.deadline, &QTimer::timeout, this, [&load, limit = durationText(limits_.deadline)] {
        load.abortReason = QStringLiteral("The guide did not finish within %1.").arg(limit);
        if (load.reply) {
            load.reply->abort();
        }
    });
    load.deadline.start(limits_.deadline);
    connect(&load.progressTimer, &QTimer::timeout, this,
            [this, &load] { setBytesReceived(load.feed->bytesRead()); });
    load.progressTimer.start(progressInterval);

    WorkerInput input{load.feed,
                      static_cast<int>(request.guideAddresses.size()),
                      std::move(request.keys),
                      request.guideAddresses,
                      request.nowSeconds,
                      limits_.maximumBytes,
                      request.cachePath};
    QFuture<std::optional<GuideLoadOutcome>> reading =
        QtConcurrent::run(&pool_, readGuides, std::move(input));
    startNextBody(load);
    std::optional<GuideLoadOutcome> outcome = co_await reading;
    if (!isCurrent()) {
        co_return std::nullopt;
    }
    // Cleared before the count is signalled, so that whoever hears of the 0 finds no load running.
    current_.reset();
    setBytesReceived(0);
    co_return outcome;
}

// Stands apart from current_: cancel() does not end it and isLoading() does not show it. It does
// share the single worker thread, so it waits behind a running load's reader.
QCoro::Task<GuideLoadOutcome> GuideLoader::readCache(QString cachePath, QStringList guideAddresses,
                                                     QList<GuideChannelKey> keys)
{
    const QPointer<GuideLoader> self(this);
    GuideLoadOutcome outcome = co_await QtConcurrent::run(&pool_, readCacheFile, std::move(cachePath),
                                                          std::move(guideAddresses), std::move(keys));
    co_return self ? std::move(outcome) : GuideLoadOutcome{};
}
