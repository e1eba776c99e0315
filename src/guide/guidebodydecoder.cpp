/*
 * Feeds a guide's body to the XML reader piece by piece. push() holds bytes back until two are
 * there to choose between plain and gzip, then sends them to pass() directly or by way of
 * inflateSome(). pass() counts the XML against the cap. A failure stays in failure_ and stops
 * further pushes; finish() comes last and hands the reader the reason.
 */
#include "guidebodydecoder.h"

namespace {

constexpr qsizetype outputBytes = 256 * 1024;

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

} // namespace

GuideBodyDecoder::GuideBodyDecoder(XmltvReader &reader, qint64 maximumXMLBytes)
    : reader_(reader)
    , maximumXMLBytes_(maximumXMLBytes)
{
}

GuideBodyDecoder::~GuideBodyDecoder()
{
    // streamOpen_ is set once inflateInit2() has succeeded, so a plain body or a failed start has
    // nothing to release here.
    if (streamOpen_) {
        inflateEnd(&stream_);
    }
}

bool GuideBodyDecoder::pass(const char *bytes, qsizetype size)
{
    // Landing exactly on the cap is accepted. With a cap of 100 and 90 counted, 10 more bytes pass
    // whole; of 20 more, the reader gets the first 10, the count stands at 100 and reading fails.
    if (xmlBytes_ + size > maximumXMLBytes_) {
        const qsizetype room = static_cast<qsizetype>(maximumXMLBytes_ - xmlBytes_);
        reader_.push(bytes, room);
        xmlBytes_ += room;
        failure_ = QStringLiteral("The guide is larger than %1 MB.").arg(megabytes(maximumXMLBytes_));
        return false;
    }
    xmlBytes_ += size;
    return reader_.push(bytes, size);
}

bool GuideBodyDecoder::inflateSome(const char *bytes, qsizetype size)
{
    stream_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes));
    stream_.avail_in = static_cast<uInt>(size);
    while (stream_.avail_in > 0 && !streamEnded_) {
        stream_.next_out = reinterpret_cast<Bytef *>(out_.data());
        stream_.avail_out = static_cast<uInt>(out_.size());
        const int status = inflate(&stream_, Z_NO_FLUSH);
        const qsizetype produced = out_.size() - static_cast<qsizetype>(stream_.avail_out);
        // Output goes on before the status is looked at, so XML unpacked ahead of damage still
        // reaches the reader.
        if (produced > 0 && !pass(out_.constData(), produced)) {
            return false;
        }
        if (status == Z_STREAM_END) {
            // Several gzip members follow one another in one file; read them all.
            if (stream_.avail_in > 0) {
                inflateReset(&stream_);
                continue;
            }
            streamEnded_ = true;
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            failure_ = QStringLiteral("The compressed guide is damaged: %1.")
                           .arg(QString::fromUtf8(stream_.msg ? stream_.msg : zError(status)));
            return false;
        } else if (status == Z_BUF_ERROR && stream_.avail_out != 0) {
            return true;
        }
    }
    return true;
}

bool GuideBodyDecoder::push(const char *bytes, qsizetype size)
{
    if (!failure_.isEmpty()) {
        return false;
    }
    if (mode_ == Mode::undecided) {
        firstBytes_.append(bytes, size);
        if (firstBytes_.size() < 2) {
            return true;
        }
        if (static_cast<unsigned char>(firstBytes_[0]) == 0x1f &&
            static_cast<unsigned char>(firstBytes_[1]) == 0x8b) {
            mode_ = Mode::gzip;
            // 15 + 32: the largest window, and gzip or zlib headers both accepted.
            if (inflateInit2(&stream_, 15 + 32) != Z_OK) {
                failure_ = QStringLiteral("The compressed guide could not be opened.");
                return false;
            }
            streamOpen_ = true;
            out_.resize(outputBytes);
        } else {
            mode_ = Mode::plain;
        }
        // The held bytes go through push() again, now with the mode set, so the recursion is one
        // level deep.
        const QByteArray first = std::exchange(firstBytes_, {});
        return push(first.constData(), first.size());
    }
    if (mode_ == Mode::plain) {
        return pass(bytes, size);
    }
    return inflateSome(bytes, size);
}

GuideReadResult GuideBodyDecoder::finish(const QString &brokenOffReason)
{
    // A body of a single byte left the choice in push() open; it is read as plain.
    if (mode_ == Mode::undecided && failure_.isEmpty() && !firstBytes_.isEmpty()) {
        mode_ = Mode::plain;
        const QByteArray first = std::exchange(firstBytes_, {});
        pass(first.constData(), first.size());
    }
    // Looked at after the flush above, which can itself fail. The decoder's own failure outranks
    // the caller's reason.
    QString reason = !failure_.isEmpty() ? failure_ : brokenOffReason;
    if (reason.isEmpty() && mode_ == Mode::gzip && !streamEnded_) {
        reason = QStringLiteral("The compressed guide ends early.");
    }
    return reader_.finish(reason);
}
