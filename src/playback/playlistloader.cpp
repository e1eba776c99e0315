#include "playlistloader.h"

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

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

// "2 minutes", "90 seconds", "1 second", "0.5 seconds".
QString durationText(std::chrono::milliseconds duration)
{
    const qint64 ms = duration.count();
    if (ms >= 60'000 && ms % 60'000 == 0) {
        const qint64 minutes = ms / 60'000;
        return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
    }
    if (ms == 1'000) {
        return QStringLiteral("1 second");
    }
    return QStringLiteral("%1 seconds").arg(static_cast<double>(ms) / 1000.0);
}

// Runs on a worker thread.
PlaylistLoadOutcome parsePlaylist(const QByteArray &bytes, const QUrl &playlistURL, PlaylistOrigin origin)
{
    std::variant<QList<PlaylistEntry>, PlaylistError> parsed = PlaylistParser::parseData(bytes, playlistURL);
    if (const auto *error = std::get_if<PlaylistError>(&parsed)) {
        return PlaylistFailure{description(*error)};
    }
    auto &entries = std::get<QList<PlaylistEntry>>(parsed);
    entries.removeIf([origin](const PlaylistEntry &entry) {
        return !SourceRouter::isPlayableEntryAddress(entry.url, origin);
    });
    if (entries.isEmpty()) {
        return PlaylistFailure{description(PlaylistError::empty)};
    }
    return std::move(entries);
}

// What ended a download early on the loader's own terms; empty while nothing did.
struct DownloadState {
    QByteArray body;
    QString abortReason;
};

bool isHTMLPage(QNetworkReply &reply, const QByteArray &body)
{
    const QString type = reply.header(QNetworkRequest::ContentTypeHeader).toString().toLower();
    return type.startsWith(u"text/html") && !body.contains("#EXTINF");
}

QString redirectFailureText(QNetworkReply &reply)
{
    QUrl target = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isEmpty()) {
        target = QUrl::fromEncoded(reply.rawHeader("Location"));
    }
    if (!SourceRouter::isWebAddress(reply.url().resolved(target))) {
        return QStringLiteral("The server redirected to an address that is not a web address.");
    }
    return QStringLiteral("The server redirected from a secure address to an insecure one.");
}

QString failureText(QNetworkReply &reply, const DownloadState &state)
{
    const QNetworkReply::NetworkError error = reply.error();
    if (!state.abortReason.isEmpty()) {
        return state.abortReason;
    }
    switch (error) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::OperationCanceledError:
        // Nothing else cancels a current download but the transfer timeout.
        return QStringLiteral("The request timed out.");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("The server redirected too many times.");
    case QNetworkReply::InsecureRedirectError:
        return redirectFailureText(reply);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("The host %1 could not be reached.").arg(reply.url().host());
    default:
        if (reply.errorString().startsWith(u"Decompression failed")) {
            return QStringLiteral("The server's compressed answer could not be decompressed.");
        }
        break;
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A redirect that was not followed ends the download with the redirect itself.
    if (status.toInt() >= 300 && status.toInt() <= 399 && reply.hasRawHeader("Location")) {
        return redirectFailureText(reply);
    }
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        return QStringLiteral("The server returned HTTP status %1.").arg(status.toInt());
    }
    if (error != QNetworkReply::NoError) {
        return reply.errorString();
    }
    if (isHTMLPage(reply, state.body)) {
        return QStringLiteral("The server returned a web page, not a playlist.");
    }
    return {};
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
    const QUuid requestID = requestID_;
    const QPointer<PlaylistLoader> self(this);
    auto isCurrent = [&self, requestID] {
        return self && self->requestID_ == requestID;
    };

    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(limits_.idleTimeout.count()));
    const QPointer<QNetworkReply> reply = network_.get(request);
    reply_ = reply;
    auto state = std::make_shared<DownloadState>();
    const qint64 maximumBytes = limits_.maximumBytes;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, state, maximumBytes] {
        if (!reply || reply_ != reply) {
            return;
        }
        state->body += reply->readAll();
        setBytesReceived(state->body.size());
        if (state->body.size() > maximumBytes) {
            state->abortReason =
                QStringLiteral("The playlist is larger than %1 MB.").arg(megabytes(maximumBytes));
            state->body.clear();
            reply->abort();
        }
    });
    // A length announced beyond the cap ends the download before its body arrives.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, state, maximumBytes] {
        const QVariant length = reply ? reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (reply && reply_ == reply && length.isValid() && length.toLongLong() > maximumBytes) {
            state->abortReason =
                QStringLiteral("The playlist is larger than %1 MB.").arg(megabytes(maximumBytes));
            reply->abort();
        }
    });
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
    reply->deleteLater();
    if (!isCurrent()) {
        co_return std::nullopt;
    }
    reply_ = nullptr;
    if (state->abortReason.isEmpty()) {
        state->body += reply->readAll();
    }
    if (reply->error() == QNetworkReply::InsecureRedirectError && state->abortReason.isEmpty() &&
        secureToPlainRedirectsLeft > 0) {
        // The network refuses that step by itself; a playlist is public data, so a request of
        // its own takes it. The reply's address is the refused target by now.
        const QUrl target =
            reply->url().resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        if (SourceRouter::isWebAddress(target)) {
            co_return co_await download(target, secureToPlainRedirectsLeft - 1);
        }
    }
    if (const QString failure = failureText(*reply, *state); !failure.isEmpty()) {
        setBytesReceived(0);
        co_return PlaylistFailure{failure};
    }
    emit parsingStarted();
    PlaylistLoadOutcome outcome =
        co_await QtConcurrent::run(parsePlaylist, std::move(state->body), url, PlaylistOrigin::remote);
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
    if (info.size() > limits_.maximumBytes) {
        return PlaylistFailure{
            QStringLiteral("The playlist is larger than %1 MB.").arg(megabytes(limits_.maximumBytes))};
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return PlaylistFailure{file.errorString()};
    }
    const QByteArray bytes = file.read(limits_.maximumBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        return PlaylistFailure{file.errorString()};
    }
    if (bytes.size() > limits_.maximumBytes) {
        return PlaylistFailure{
            QStringLiteral("The playlist is larger than %1 MB.").arg(megabytes(limits_.maximumBytes))};
    }
    return parsePlaylist(bytes, fileURL, PlaylistOrigin::local);
}
