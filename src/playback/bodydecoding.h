#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The content codings a download asks the server for, and undoing them.
//
// The player sends its own "Accept-Encoding" so that the network access manager hands over the body
// as it came off the wire: a compressed body is inflated on a worker thread by inflateBody(), which
// stops at a size cap, rather than by the network stack on the main thread, where a small body that
// inflates to hundreds of megabytes would hold the window still for a second.
enum class BodyEncoding { identity, gzip, deflate, unsupported };

// The value of the "Accept-Encoding" request header that goes with inflateBody().
QByteArray acceptedBodyEncodings();

// The coding named by a "Content-Encoding" response header (empty or "identity": none).
BodyEncoding bodyEncoding(QByteArrayView contentEncodingHeader);

struct InflatedBody {
    enum class Outcome { complete, tooLarge, malformed };
    Outcome outcome = Outcome::malformed;
    QByteArray bytes; // empty unless complete
};

// Inflates a gzip (one member or several in a row) or deflate (zlib-wrapped or raw) body into at
// most `maximumBytes`; beyond that it stops at once and ends `tooLarge`, never holding more than the
// cap and one step. A body that is truncated, corrupt or followed by junk is `malformed`. Any thread.
InflatedBody inflateBody(QByteArrayView compressed, BodyEncoding encoding, qint64 maximumBytes);
