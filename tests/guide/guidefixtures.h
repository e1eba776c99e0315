/*
 * Builds XMLTV text and gzip data in memory for the guide tests. Callers join channel and
 * programme elements, wrap them with document, and may pass the result through gzip.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <zlib.h>

// Small guides made at test time.
namespace GuideFixtures {

// `bytes` as one gzip member.
inline QByteArray gzip(const QByteArray &bytes)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Sized for the worst case, because one deflate call must take all the input and finish.
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))) + 64,
                   '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Values go in unescaped, so a test can pass markup such as an entity reference.
inline QByteArray channel(const QByteArray &id, const QByteArray &name)
{
    return "<channel id=\"" + id + "\"><display-name>" + name + "</display-name></channel>\n";
}

inline QByteArray programme(const QByteArray &channelID, const QByteArray &start, const QByteArray &stop,
                            const QByteArray &title, const QByteArray &description = {})
{
    QByteArray xml = "<programme start=\"" + start + "\" stop=\"" + stop + "\" channel=\"" + channelID +
                     "\"><title lang=\"en\">" + title + "</title>";
    // Without a description there is no desc element at all, rather than an empty one.
    if (!description.isEmpty()) {
        xml += "<desc>" + description + "</desc>";
    }
    return xml + "</programme>\n";
}

inline QByteArray document(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"test\">\n" + body +
           "</tv>\n";
}

} // namespace GuideFixtures
