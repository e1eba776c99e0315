#pragma once

#include <QString>
#include <QUrl>

// Addresses as they may be shown, logged or handed to other programs: the credentials they carry
// hidden. "http://viewer:secret@host/live?token=abc&id=7" reads
// "http://viewer:***@host/live?token=***&id=7": a password after the user name, and the values of
// the query items password, pass, token and key (in any case), become "***". Everything else is
// kept as it was, and the player itself goes on using the full address.
QString redactedAddress(const QUrl &address);

// `text` with every address in it ("scheme://...", up to the next white space or quote) redacted
// as redactedAddress() does; addresses without credentials are left exactly as written.
QString redactedAddressesInText(const QString &text);

// What to call an address that has no name of its own: its host and its last path segment
// ("example.com/live.m3u8"), the host alone without a path, the file name for a local file. Never
// carries credentials.
QString addressDisplayName(const QUrl &address);
