/*
 * Turns a playlist address or a local file into a parsed channel list or a failure text. A
 * download is gathered on the loader's own thread under a size cap, an idle timeout and an overall
 * deadline, then inflated and parsed on a worker thread; an import is read and parsed within the
 * call. Both start with cancel(), which replaces the request identifier, so a download overtaken
 * while it waits recognises itself as stale and ends with an empty optional instead of an outcome.
 */
#include "playlistloader.h"

#include "bodydecoding.h"
#include "downloadfailure.h"
#include "playlistparser.h"
#include "randomidentifier.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace {

// Runs on a worker thread.
PlaylistLoadOutcome parsePlaylist(const QByteArray &bytes, const QUrl &playlistURL, PlaylistOrigin origin)
{
    std::variant<ParsedPlaylist, PlaylistError> parsed = PlaylistParser::parseData(bytes, playlistURL);
    if (const auto *error = std::get_if<PlaylistError>(&parsed)) {
        return PlaylistFailure{description(*error)};
    }
    auto &playlist = std::get<ParsedPlaylist>(parsed);
    ChannelCatalogue &entries = playlist.entries;
    // The origin decides which entry addresses are acceptable, so the same list can keep different
    // entries when imported and when downloaded. Emptiness is tested only afterwards: a list whose
    // entries were all removed fails like one that had none.
    entries.removeAddressesIf(
        [origin](const QString &url) { return !SourceRouter::isPlayableEntryAddress(url, origin); });
    if (entries.isEmpty()) {
        return PlaylistFailure{description(PlaylistError::empty)};
    }
    // The name is a reference into the variant, so without the move the whole catalogue would be
    // copied.
    return std::move(playlist);
}

QString tooLargeText(qint64 maximumBytes)
{
    return QStringLiteral("The playlist is larger than %1.").arg(megabytesText(maximumBytes));
}

// Runs on a worker thread: the body as it came off the wire, inflated when it is compressed, checked
// for being a web page (a portal's log-in page, say), then parsed.
PlaylistLoadOutcome readDownloadedPlaylist(const QByteArray &wireBody, BodyEncoding encoding,
                                           bool isServedAsPage, qint64 maximumBytes, const QUrl &playlistURL)
{
    QByteArray body;
    if (encoding == BodyEncoding::identity) {
        body = wireBody;
    } else {
        // The cap applies again here, because a body small enough on the wire can inflate far
        // beyond it.
        InflatedBody inflated = inflateBody(wireBody, encoding, maximumBytes);
        if (inflated.outcome == InflatedBody::Outcome::tooLarge)
            return PlaylistFailure{tooLargeText(maximumBytes)};
        if (inflated.outcome == InflatedBody::Outcome::malformed)
            return PlaylistFailure{
                QStringLiteral("The server's compressed answer could not be decompressed.")};
        body = std::move(inflated.bytes);
    }
    // The content type alone does not condemn the body: a playlist mislabelled as text/html still
    // passes if it holds an #EXTINF line. The search needs the inflated bytes.
    if (isServedAsPage && !body.contains("#EXTINF"))
        return PlaylistFailure{QStringLiteral("The server returned a web page, not a playlist.")};
    return parsePlaylist(body, playlistURL, PlaylistOrigin::remote);
}

// What ended a download early on the loader's own terms; empty while nothing did.
struct DownloadState {
    QByteArray body;
    QString abortReason;
};

QString failureText(QNetworkReply &reply, const DownloadState &state)
{
    // The loader's own reason goes first, since after its abort() the reply itself would only
    // report a cancelled operation. An empty result means success to the caller.
    if (!state.abortReason.isEmpty()) {
        return state.abortReason;
    }
    return downloadFailureText(reply);
}

} // namespace

PlaylistLoader::PlaylistLoader(QNetworkAccessManager &network, PlaylistLoaderLimits limits, QObject *parent)
    : QObject(parent)
    , network_(network)
    , limits_(limits)
    , requestID_(randomIdentifier())
{
}

PlaylistLoader::~PlaylistLoader()
{
    // Aborting resumes the download's coroutine at once; it finds its request stale and ends.
    cancel();
}

void PlaylistLoader::cancel()
{
    // The new identifier must be in place, and reply_ cleared, before abort(): that call finishes
    // the reply synchronously, and the resumed coroutine must already see itself as stale.
    requestID_ = randomIdentifier();
    setBytesReceived(0);
    if (QNetworkReply *reply = reply_) {
        reply_ = nullptr;
        reply->abort();
    }
}

void PlaylistLoader::setBytesReceived(qint64 bytes)
{
    if (bytesReceived_ != bytes) {
        bytesReceived_ = bytes;
        emit bytesReceivedChanged();
    }
}

QCoro::Task<std::optional<PlaylistLoadOutcome>> PlaylistLoader::download(QUrl url)
{
    co_return co_await download(std::move(url), maximumSecureToPlainRedirects);
}

QCoro::Task<std::optional<PlaylistLoadOutcome>> PlaylistLoader::download(QUrl url,
                                                                         int secureToPlainRedirectsLeft)
{
    cancel();
    // Copied after cancel() has made it, this identifier marks the request as the current one
    // until the next cancel(). The guarded self pointer is tested first, as the loader may be
    // destroyed during a wait.
    const QUuid requestID = requestID_;
    const QPointer<PlaylistLoader> self(this);
    auto isCurrent = [&self, requestID] {
        return self && self->requestID_ == requestID;
    };

    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(limits_.idleTimeout.count()));
    // Naming the codings ourselves keeps the network stack from inflating the body on this thread.
    request.setRawHeader("Accept-Encoding", acceptedBodyEncodings());
    const QPointer<QNetworkReply> reply = network_.get(request);
    reply_ = reply;
    // Shared by the coroutine and the signal handlers, so it stays valid for whichever of them
    // lasts longest.
    auto state = std::make_shared<DownloadState>();
    const qint64 maximumBytes = limits_.maximumBytes;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, state, maximumBytes] {
        if (!reply || reply_ != reply) {
            return;
        }
        state->body += reply->readAll();
        setBytesReceived(state->body.size());
        if (state->body.size() > maximumBytes) {
            // The reason is stored before abort(), which can resume the coroutine at once. A body
            // of exactly the maximum passes; one byte more ends the download.
            state->abortReason = tooLargeText(maximumBytes);
            state->body.clear();
            reply->abort();
        }
    });
    // A length announced beyond the cap ends the download before its body arrives.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, state, maximumBytes] {
        // A server may announce no length; the header is then invalid and only the running count
        // above enforces the cap.
        const QVariant length = reply ? reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (reply && reply_ == reply && length.isValid() && length.toLongLong() > maximumBytes) {
            state->abortReason = tooLargeText(maximumBytes);
            reply->abort();
        }
    });
    // The idle timeout starts anew whenever data moves, so a slow trickle could go on without end;
    // this timer bounds the whole transfer. As the reply's child it goes away with it.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, state, limit = durationText(limits_.deadline)] {
        state->abortReason = QStringLiteral("The download did not finish within %1.").arg(limit);
        reply->abort();
    });
    deadline->start(limits_.deadline);

    co_await reply.data();
    if (!reply) {
        co_return std::nullopt;
    }
    // Scheduled before the stale check, so that an overtaken reply is released too.
    reply->deleteLater();
    if (!isCurrent()) {
        co_return std::nullopt;
    }
    reply_ = nullptr;
    // Picks up bytes no readyRead handler has taken. After an abort of the loader's own, the body
    // is of no use.
    if (state->abortReason.isEmpty()) {
        state->body += reply->readAll();
    }
    if (reply->error() == QNetworkReply::InsecureRedirectError && state->abortReason.isEmpty() &&
        secureToPlainRedirectsLeft > 0) {
        // The network refuses that step by itself; a playlist is public data, so a request of
        // its own takes it. The reply's address is the refused target by now.
        const QUrl target =
            reply->url().resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        // The nested call makes its own request current and uses up one step: with 1 left, the
        // target is fetched with 0 left, and another refused step there ends as a failure. A
        // target that is no web address falls through to the failure text.
        if (SourceRouter::isWebAddress(target)) {
            co_return co_await download(target, secureToPlainRedirectsLeft - 1);
        }
    }
    if (const QString failure = failureText(*reply, *state); !failure.isEmpty()) {
        setBytesReceived(0);
        co_return PlaylistFailure{failure};
    }
    // Both headers are read before the next wait, during which the event loop may delete the
    // reply.
    const BodyEncoding encoding = bodyEncoding(reply->rawHeader("Content-Encoding"));
    const bool isServedAsPage =
        reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower().startsWith(u"text/html");
    emit parsingStarted();
    PlaylistLoadOutcome outcome = co_await QtConcurrent::run(readDownloadedPlaylist, std::move(state->body),
                                                             encoding, isServedAsPage, maximumBytes, url);
    // The worker is not interrupted by cancel(); its late result is dropped here, before it could
    // reset the byte count of a newer download.
    if (!isCurrent()) {
        co_return std::nullopt;
    }
    setBytesReceived(0);
    co_return outcome;
}

PlaylistLoadOutcome PlaylistLoader::importFile(const QUrl &fileURL)
{
    cancel();
    if (!fileURL.isLocalFile()) {
        return PlaylistFailure{QStringLiteral("Only files on this computer can be imported.")};
    }
    const QFileInfo info(fileURL.toLocalFile());
    // A device or a pipe would block the window or never end.
    if (info.exists() && !info.isFile()) {
        return PlaylistFailure{QStringLiteral("Only regular files can be imported.")};
    }
    // A missing file has size 0 and passes, leaving open() to supply the error text.
    if (info.size() > limits_.maximumBytes) {
        return PlaylistFailure{tooLargeText(limits_.maximumBytes)};
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return PlaylistFailure{file.errorString()};
    }
    // One byte beyond the cap is requested to notice a file that grew after the size check: with a
    // cap of 10, a file of 12 yields 11 bytes and is refused.
    const QByteArray bytes = file.read(limits_.maximumBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        return PlaylistFailure{file.errorString()};
    }
    if (bytes.size() > limits_.maximumBytes) {
        return PlaylistFailure{tooLargeText(limits_.maximumBytes)};
    }
    return parsePlaylist(bytes, fileURL, PlaylistOrigin::local);
}
