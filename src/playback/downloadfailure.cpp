/*
 * Turns a finished network reply into one sentence for the user, and formats sizes and durations
 * as text. The network error is judged first; errors without wording of their own fall through to
 * the HTTP status, and Qt's error text is the last resort. Refused and unfollowed redirects share
 * one helper, which picks the wording from the target address.
 */
#include "downloadfailure.h"

#include "sourcerouter.h"

#include <QNetworkRequest>

namespace {

QString redirectFailureText(QNetworkReply &reply)
{
    QUrl target = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isEmpty()) {
        // Qt may leave the attribute unset, so the raw header stands in; resolving against the
        // reply's address below lets a relative target such as "/a" be judged.
        target = QUrl::fromEncoded(reply.rawHeader("Location"));
    }
    if (!SourceRouter::isWebAddress(reply.url().resolved(target))) {
        return QStringLiteral("The server redirected to an address that is not a web address.");
    }
    return QStringLiteral("The server redirected from a secure address to an insecure one.");
}

} // namespace

QString megabytesText(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
}

QString durationText(std::chrono::milliseconds duration)
{
    const qint64 ms = duration.count();
    // Only whole minutes read as minutes: 120000 ms gives "2 minutes", but 90000 leaves a
    // remainder of 30000 and becomes "90 seconds".
    if (ms >= 60'000 && ms % 60'000 == 0) {
        const qint64 minutes = ms / 60'000;
        return minutes == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(minutes);
    }
    if (ms == 1'000) {
        return QStringLiteral("1 second");
    }
    return QStringLiteral("%1 seconds").arg(static_cast<double>(ms) / 1000.0);
}

QString downloadFailureText(QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    switch (error) {
    case QNetworkReply::NoError:
        // No network error is not yet success: the status below may still be an unfollowed
        // redirect.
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
        break;
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A redirect that was not followed ends the download with the redirect itself.
    if (status.toInt() >= 300 && status.toInt() <= 399 && reply.hasRawHeader("Location")) {
        return redirectFailureText(reply);
    }
    // Without the validity test, a reply that carries no HTTP status would convert to 0 and be
    // reported as status 0. A 404 ends here, ahead of Qt's own text.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        return QStringLiteral("The server returned HTTP status %1.").arg(status.toInt());
    }
    if (error != QNetworkReply::NoError) {
        return reply.errorString();
    }
    return {};
}
