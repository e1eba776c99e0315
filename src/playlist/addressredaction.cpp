/*
 * Makes addresses fit to show by masking passwords and secret query values, and builds short names
 * for them. One check decides whether an address holds a secret at all; those without one skip the
 * masking. The text variant finds addresses inside a longer message and passes those with secrets
 * through the single-address function, leaving the rest of the message as it was.
 */
#include "addressredaction.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace {

const QString hidden = QStringLiteral("***");

bool isSecretQueryKey(const QString &key)
{
    static const QStringList secretKeys{QStringLiteral("password"), QStringLiteral("pass"),
                                        QStringLiteral("token"), QStringLiteral("key")};
    return secretKeys.contains(key, Qt::CaseInsensitive);
}

bool hasSecrets(const QUrl &address)
{
    if (!address.password().isEmpty()) {
        return true;
    }
    const QUrlQuery query(address);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // An empty value hides nothing, so token= alone does not count as a secret.
        if (isSecretQueryKey(key) && !value.isEmpty()) {
            return true;
        }
    }
    return false;
}

} // namespace

QString redactedAddress(const QUrl &address)
{
    if (!hasSecrets(address)) {
        return address.toString(QUrl::FullyEncoded);
    }
    QUrl redacted = address;
    if (!redacted.password().isEmpty()) {
        redacted.setPassword(hidden);
    }
    if (redacted.hasQuery()) {
        QUrlQuery query(redacted);
        // Items stay encoded so that the untouched ones are written back as they were; only the
        // key is decoded for the comparison. The query token=abc&type=m3u becomes
        // token=***&type=m3u.
        QList<std::pair<QString, QString>> items = query.queryItems(QUrl::FullyEncoded);
        for (auto &[key, value] : items) {
            if (isSecretQueryKey(QUrl::fromPercentEncoding(key.toUtf8())) && !value.isEmpty()) {
                value = hidden;
            }
        }
        query.setQueryItems(items);
        redacted.setQuery(query);
    }
    return redacted.toString(QUrl::FullyEncoded);
}

QString redactedAddressesInText(const QString &text)
{
    static const QRegularExpression addressPattern(
        QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]+)"));
    if (!text.contains(QStringLiteral("://"))) {
        return text;
    }
    QString result;
    // End of the last replaced address in the source text. Addresses without secrets do not move
    // it, so they are copied along with the text around them.
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = addressPattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QUrl address(match.captured(), QUrl::TolerantMode);
        if (!hasSecrets(address)) {
            continue;
        }
        result += QStringView(text).sliced(copied, match.capturedStart() - copied);
        result += redactedAddress(address);
        copied = match.capturedEnd();
    }
    // A match is never empty, so zero means that nothing was replaced.
    if (copied == 0) {
        return text;
    }
    result += QStringView(text).sliced(copied);
    return result;
}

// Shows the file name for a local file, otherwise host, explicit port and last path segment; user
// name, password and query are left out. Port 8080 with the path /live/7/ reads as the host
// followed by :8080/7.
QString addressDisplayName(const QUrl &address)
{
    if (address.isLocalFile()) {
        return address.fileName();
    }
    QString path = address.path();
    while (path.endsWith(u'/')) {
        path.chop(1);
    }
    // Without a slash lastIndexOf() gives -1, so the segment is the whole path.
    const QString segment = path.mid(path.lastIndexOf(u'/') + 1);
    const QString host = address.host();
    if (host.isEmpty()) {
        return segment.isEmpty() ? redactedAddress(address) : segment;
    }
    const QString port = address.port() >= 0 ? QStringLiteral(":%1").arg(address.port()) : QString();
    return segment.isEmpty() ? host + port : host + port + u'/' + segment;
}
