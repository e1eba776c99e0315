#pragma once

#include "guidebodydecoder.h"
#include "guideindex.h"
#include "xmltvreader.h"

#include <QString>

#include <optional>

// One reading of a guide body, from its first bytes to its index: the body's bytes go in as they
// arrive (plain XML or gzip, told by the first bytes), the kept channels and programmes come out as
// a GuideIndex. Holds only the element being read and what is kept.
//
// One thread; any thread (the loader runs it on a worker).
class GuideParse {
public:
    // Keeps the channels `keys` may match (all of them without keys) and their programmes from 12 h
    // before `nowSeconds` to 7 days after it; stops once the XML passes `maximumXMLBytes`.
    GuideParse(std::optional<QList<GuideChannelKey>> keys, qint64 nowSeconds, qint64 maximumXMLBytes);

    // False once reading has stopped; the rest of the body need not come.
    bool push(const char *bytes, qsizetype size) { return decoder_.push(bytes, size); }
    bool push(QByteArrayView bytes) { return push(bytes.data(), bytes.size()); }
    // The body is complete, or broke off for `brokenOffReason`. Call once, then take the index.
    GuideReadResult finish(const QString &brokenOffReason = {}) { return decoder_.finish(brokenOffReason); }
    GuideIndex takeIndex() { return builder_.finish(); }

    qint64 xmlBytes() const { return decoder_.xmlBytes(); }
    qsizetype programmesRead() const { return reader_.programmeCount(); }

private:
    GuideIndexBuilder builder_;
    XmltvReader reader_;
    GuideBodyDecoder decoder_;
};

// The toast's words for how a reading ended; empty when it is complete.
QString guideReadMessage(const GuideReadResult &result);
