#include "bodydecoding.h"

#include <algorithm>
#include <zlib.h>

namespace {

// The output grows by this much at a time: large enough that zlib runs in long stretches, small
// enough that the step past the cap costs little.
constexpr qint64 outputStep = 256 * 1024;

enum class Wrapping { gzipOrZlib, raw };

// One pass over `compressed` with the given header handling; `malformed` at the first fault.
InflatedBody inflateWith(QByteArrayView compressed, Wrapping wrapping, bool allowMembers, qint64 maximumBytes)
{
    z_stream stream{};
    // 15 window bits; +32 detects a gzip or zlib header, negative means no header at all.
    const int windowBits = wrapping == Wrapping::raw ? -MAX_WBITS : MAX_WBITS + 32;
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return {};
    InflatedBody result;
    QByteArray output;
    qint64 written = 0;
    const auto *input = reinterpret_cast<const Bytef *>(compressed.data());
    qint64 remaining = compressed.size();
    bool ended = false;
    while (true) {
        if (stream.avail_in == 0 && remaining > 0) {
            const auto chunk = static_cast<uInt>(std::min<qint64>(remaining, 1 << 30));
            stream.next_in = const_cast<Bytef *>(input);
            stream.avail_in = chunk;
            input += chunk;
            remaining -= chunk;
        }
        if (written == output.size()) {
            if (output.size() > maximumBytes) {
                result.outcome = InflatedBody::Outcome::tooLarge;
                break;
            }
            output.resize(std::min(output.size() + outputStep, maximumBytes + 1));
        }
        stream.next_out = reinterpret_cast<Bytef *>(output.data() + written);
        stream.avail_out = static_cast<uInt>(output.size() - written);
        const int status = inflate(&stream, Z_NO_FLUSH);
        written = output.size() - stream.avail_out;
        if (status == Z_STREAM_END) {
            const bool moreInput = stream.avail_in > 0 || remaining > 0;
            if (!moreInput) {
                ended = true;
                break;
            }
            // gzip allows members one after another; anything else after the end is junk.
            if (!allowMembers || inflateReset(&stream) != Z_OK)
                break;
            continue;
        }
        if (status == Z_BUF_ERROR && stream.avail_out > 0)
            break; // the input ran out before the end: truncated
        if (status != Z_OK && status != Z_BUF_ERROR)
            break;
    }
    inflateEnd(&stream);
    if (result.outcome == InflatedBody::Outcome::tooLarge || written > maximumBytes)
        return {InflatedBody::Outcome::tooLarge, {}};
    if (!ended)
        return {};
    output.truncate(written);
    output.squeeze();
    return {InflatedBody::Outcome::complete, std::move(output)};
}

} // namespace

QByteArray acceptedBodyEncodings()
{
    return QByteArrayLiteral("gzip, deflate");
}

BodyEncoding bodyEncoding(QByteArrayView contentEncodingHeader)
{
    const QByteArray name = contentEncodingHeader.trimmed().toByteArray().toLower();
    if (name.isEmpty() || name == "identity")
        return BodyEncoding::identity;
    if (name == "gzip" || name == "x-gzip")
        return BodyEncoding::gzip;
    if (name == "deflate")
        return BodyEncoding::deflate;
    return BodyEncoding::unsupported;
}

InflatedBody inflateBody(QByteArrayView compressed, BodyEncoding encoding, qint64 maximumBytes)
{
    switch (encoding) {
    case BodyEncoding::identity:
        if (compressed.size() > maximumBytes)
            return {InflatedBody::Outcome::tooLarge, {}};
        return {InflatedBody::Outcome::complete, compressed.toByteArray()};
    case BodyEncoding::gzip:
        return inflateWith(compressed, Wrapping::gzipOrZlib, true, maximumBytes);
    case BodyEncoding::deflate: {
        // "deflate" is zlib-wrapped by the standard, raw from some servers.
        InflatedBody wrapped = inflateWith(compressed, Wrapping::gzipOrZlib, false, maximumBytes);
        if (wrapped.outcome != InflatedBody::Outcome::malformed)
            return wrapped;
        return inflateWith(compressed, Wrapping::raw, false, maximumBytes);
    }
    case BodyEncoding::unsupported:
        break;
    }
    return {};
}
