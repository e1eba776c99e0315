#pragma once

#include "guidebodydecoder.h"
#include "guideindex.h"
#include "xmltvreader.h"

#include <QString>

#include <memory>
#include <optional>

// One reading of a guide, from the first bytes of its bodies to its index: each body's bytes go in
// as they arrive (plain XML or gzip, told by the first bytes), the kept channels and programmes of
// all the bodies come out as one GuideIndex. Holds only the element being read and what is kept.
//
// One thread at a time (the loader runs it on a worker).
class GuideParse {
public:
    // Keeps the channels `keys` may match (all of them without keys) and their programmes from 12 h
    // before `nowSeconds` to 7 days after it; stops a body once its XML passes `maximumXMLBytes`.
    GuideParse(std::optional<QList<GuideChannelKey>> keys, qint64 nowSeconds, qint64 maximumXMLBytes);

    // False once reading the body has stopped; the rest of it need not come.
    bool push(const char *bytes, qsizetype size) { return decoder_->push(bytes, size); }
    bool push(QByteArrayView bytes) { return push(bytes.data(), bytes.size()); }
    // The body is complete, or broke off for `brokenOffReason`. Call once per body.
    GuideReadResult finish(const QString &brokenOffReason = {}) { return decoder_->finish(brokenOffReason); }
    // A further body (a list may name several guides), after finish().
    void beginBody();
    // The index of everything read; the parse is spent.
    GuideIndex takeIndex() { return builder_.finish(); }

    qint64 xmlBytes() const { return decoder_->xmlBytes(); }

private:
    qint64 maximumXMLBytes_ = 0;
    GuideIndexBuilder builder_;
    std::unique_ptr<XmltvReader> reader_;
    std::unique_ptr<GuideBodyDecoder> decoder_;
};

// The toast's words for how a reading ended; empty when it is complete.
QString guideReadMessage(const GuideReadResult &result);
