#pragma once

#include "xmltvreader.h"

#include <QByteArray>

#include <zlib.h>

// Turns the bytes of a guide, as they arrive, into the XML its reader reads: a body that begins
// with gzip's mark (1f 8b) is inflated as a stream, whatever its name or type says; anything else
// is passed on as it is. Counts the XML it passes on and stops at `maximumXMLBytes`, so a small
// compressed file cannot unpack without end.
//
// One thread.
class GuideBodyDecoder {
public:
    GuideBodyDecoder(XmltvReader &reader, qint64 maximumXMLBytes);
    ~GuideBodyDecoder();
    GuideBodyDecoder(const GuideBodyDecoder &) = delete;
    GuideBodyDecoder &operator=(const GuideBodyDecoder &) = delete;

    // False once reading has stopped: the reader is done, the XML passed its cap, or the
    // compressed stream is broken. The reason is in finish()'s result.
    bool push(const char *bytes, qsizetype size);
    // The body ended (or broke off, `brokenOffReason` says why).
    GuideReadResult finish(const QString &brokenOffReason = {});

    qint64 xmlBytes() const { return xmlBytes_; }
    bool isCompressed() const { return mode_ == Mode::gzip; }

private:
    enum class Mode { undecided, plain, gzip };
    bool pass(const char *bytes, qsizetype size);
    bool inflateSome(const char *bytes, qsizetype size);

    XmltvReader &reader_;
    qint64 maximumXMLBytes_ = 0;
    qint64 xmlBytes_ = 0;
    Mode mode_ = Mode::undecided;
    QByteArray firstBytes_;
    z_stream stream_{};
    bool streamOpen_ = false;
    bool streamEnded_ = false;
    QString failure_;
    QByteArray out_;
};
