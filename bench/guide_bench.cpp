// Reading a large XMLTV guide into the guide's index: time and peak memory.
//
//   tavrin-guide-bench FILE [M3U]
//       channels=N programmes=M seconds=S peak_rss_mb=R
//     reads FILE (plain or gzip) as the player does, in pieces, kept to the channels of M3U when
//     given (by tvg-id, else tvg-name, else name); peak_rss_mb is the peak resident size above the
//     process's size before reading. Then times now/next for every entry of M3U (or for 100,000
//     rows spread over the guide's channels), and matching those rows to the guide's channels
//     once, which the loader does on its worker: nownext_rows=N on_now=K ms=T match_ms=M.
//   tavrin-guide-bench --generate FILE [--gzip] [--channels=10000] [--programmes=1000000]
//       writes a guide of that size (about 200 MB for the defaults) around the present time, and
//       FILE.m3u, a list of 100,000 entries whose first 10,000 name the guide's channels.
//   tavrin-guide-bench --through-network FILE [M3U]
//       the player's own loading: FILE served from 127.0.0.1 and read by the guide loader while the
//       main thread ticks every millisecond: channels=N programmes=M seconds=S longest_stall_ms=T.
//   tavrin-guide-bench --compare-readers FILE
//       the time of a bare pass over plain FILE with libxml2's push parser and with
//       QXmlStreamReader, each fed the same pieces: reader=NAME seconds=S.
//
// Run it on two cores as the targets assume: taskset -c 0,1 build/bin/tavrin-guide-bench FILE.

#include "guideloader.h"
#include "guideparse.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTimer>
#include <QXmlStreamReader>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <libxml/parser.h>
#include <string>
#include <unistd.h>
#include <zlib.h>

namespace {

// Shared by the main reading loop and both readers of compareReaders, so their times rest on
// pieces of the same size.
constexpr qsizetype pieceBytes = 256 * 1024;

// `field` is given without its colon. The colon is added to the prefix so that a longer field name
// beginning the same way cannot match. strtol skips the blanks before the number and stops at the
// unit; -1 means that the field was not found.
long statusKib(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
        }
    }
    return -1;
}

// The digits are in UTC, which is why the offset can be a fixed text: second 0 gives
// "19700101000000 +0000".
QByteArray xmltvTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString("yyyyMMddhhmmss").toLatin1() + " +0000";
}

int generate(const QString &path, bool compressed, int channels, int programmes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "%s\n", qPrintable(file.errorString()));
        return 1;
    }
    gzFile gz = nullptr;
    if (compressed) {
        // gzclose closes the descriptor it was given, and QFile closes its own, so zlib gets a
        // duplicate. In this mode nothing is written through `file` itself, and the two never mix
        // their output.
        gz = gzdopen(dup(file.handle()), "wb6");
    }
    QByteArray out;
    // Output gathers in memory and goes out once it reaches 4 MiB, which keeps a guide of hundreds
    // of megabytes from being held whole. `force` writes whatever is left at the end, however
    // small.
    auto flush = [&](bool force) {
        if (out.size() < (4 << 20) && !force) {
            return;
        }
        if (gz) {
            gzwrite(gz, out.constData(), static_cast<unsigned>(out.size()));
        } else {
            file.write(out);
        }
        out.clear();
    };
    // The fixed seed makes each run draw the same lengths, titles and parts for the same sizes;
    // only the start times move with the clock.
    QRandomGenerator random(25);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
           "<tv generator-info-name=\"tavrin-guide-bench\">\n";
    for (int c = 0; c < channels; ++c) {
        out += "  <channel id=\"channel" + QByteArray::number(c) + ".example\">\n    <display-name>Channel " +
               QByteArray::number(c) + "</display-name>\n    <display-name>" + QByteArray::number(c) +
               "</display-name>\n    <icon src=\"http://logos.example/" + QByteArray::number(c) +
               ".png\"/>\n  </channel>\n";
    }
    // Rounded down to a full hour and then set back twelve: run at 15:40 UTC, the first programmes
    // start at 03:00. That puts the present inside the schedule, so now/next has something to
    // find.
    const qint64 from = QDateTime::currentSecsSinceEpoch() / 3600 * 3600 - 12 * 3600;
    // Whole programmes per channel, with the remainder dropped: the defaults give 100 each. The
    // lower bound of 1 avoids a division by zero.
    const int perChannel = programmes / std::max(channels, 1);
    for (int c = 0; c < channels; ++c) {
        qint64 start = from;
        const QByteArray id = "channel" + QByteArray::number(c) + ".example";
        for (int p = 0; p < perChannel; ++p) {
            // bounded(6) yields 0 to 5, so a programme lasts 45 to 120 minutes in steps of 15. The
            // next one starts where this one stops, which leaves no gaps: 100 programmes cover at
            // least 75 hours, well past the present.
            const qint64 stop = start + 60 * (45 + 15 * random.bounded(6));
            // Only 20,000 different titles exist, so with a million programmes each appears about
            // 50 times on average, and the guide contains many repeated strings.
            const quint32 show = random.bounded(20000);
            out += "  <programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(stop) +
                   "\" channel=\"" + id + "\">\n    <title lang=\"en\">Programme number " +
                   QByteArray::number(show) + "</title>\n    <desc>Part " +
                   QByteArray::number(random.bounded(200)) + " of programme " + QByteArray::number(show) +
                   ".</desc>\n  </programme>\n";
            start = stop;
            flush(false);
        }
    }
    out += "</tv>\n";
    flush(true);
    if (gz) {
        // Must come after the forced flush: gzclose writes the remaining compressed data and the
        // gzip trailer, without which the file would be cut short.
        gzclose(gz);
    }
    file.close();

    QFile list(path + ".m3u");
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 1;
    }
    out = "#EXTM3U x-tvg-url=\"" + QFile::encodeName(path) + "\"\n";
    for (int row = 0; row < 100000; ++row) {
        // The numbers run a tenth past the guide's channels, so some rows have no match. With
        // 10,000 channels they repeat every 11,000 rows, and 10,000 to 10,999 are not in the
        // guide: of 100,000 rows, 91,000 name a channel and 9,000 do not.
        const int c = row % (channels * 11 / 10);
        out += "#EXTINF:-1 tvg-id=\"channel" + QByteArray::number(c) +
               ".example\" group-title=\"Bench\",Channel " + QByteArray::number(c) + "\nhttp://127.0.0.1/" +
               QByteArray::number(row) + ".m3u8\n";
    }
    list.write(out);
    return 0;
}

// The tvg-id of an #EXTINF line, if any.
QString tvgID(QByteArrayView line)
{
    // The searched text is 8 characters long, hence the 8 below. In `tvg-id="abc"` found at 0, the
    // closing quote is at 11, and 11 - 0 - 8 leaves the 3 characters of the value. A missing
    // attribute or closing quote gives an empty string.
    const qsizetype at = line.indexOf("tvg-id=\"");
    if (at < 0) {
        return {};
    }
    const qsizetype end = line.indexOf('"', at + 8);
    return end < 0 ? QString() : QString::fromUtf8(line.sliced(at + 8, end - at - 8));
}

// Makes one key for each #EXTINF line, in the order of the file, from its tvg-id and the name
// after the last comma; the field between them stays empty. Repeated channels are kept, because
// each key stands for a row of the list. A file that cannot be opened gives an empty list.
QList<GuideChannelKey> keysOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    QList<GuideChannelKey> keys;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // A last line without a line break ends at the end of the data; `at` then moves past the
        // size and the loop stops. Line ends of the form CR LF need no special care, since
        // trimmed() removes the CR from the name.
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) {
            end = bytes.size();
        }
        const QByteArrayView line = QByteArrayView(bytes).sliced(at, end - at);
        if (line.startsWith("#EXTINF")) {
            const qsizetype comma = line.lastIndexOf(',');
            keys.append(
                GuideChannelKey{tvgID(line),
                                {},
                                comma < 0 ? QString() : QString::fromUtf8(line.sliced(comma + 1)).trimmed()});
        }
        at = end + 1;
    }
    return keys;
}

// Serves one file to every request on 127.0.0.1, read from disk as the socket drains.
class FileServer : public QTcpServer {
public:
    explicit FileServer(QString path)
        : path_(std::move(path))
    {
        // No port is given, so the system picks a free one, which throughNetwork asks for with
        // serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                serve(socket);
            }
        });
    }

private:
    void serve(QTcpSocket *socket)
    {
        // The file is a child of the socket, so deleting the socket on disconnection also closes
        // the file.
        auto *file = new QFile(path_, socket);
        if (!file->open(QIODevice::ReadOnly)) {
            socket->disconnectFromHost();
            return;
        }
        connect(socket, &QTcpSocket::readyRead, socket, [socket, file] {
            // Answers once the blank line ending the request's headers has come. A position past 0
            // means that the file is already being sent, so later input on the same connection
            // does not start a second reply.
            if (!socket->readAll().contains("\r\n\r\n") || file->pos() > 0) {
                return;
            }
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nConnection: close\r\nContent-Length: " +
                QByteArray::number(file->size()) + "\r\n\r\n");
            // Tops up the socket's buffer to about 1 MiB and no further. A piece is added only
            // while less than that is waiting, so less than 1.25 MiB is ever queued, whatever the
            // file's size. The connection is closed only when the file is at its end and the
            // buffer is empty, so the tail is not lost.
            auto more = [socket, file] {
                while (socket->bytesToWrite() < (1 << 20) && !file->atEnd()) {
                    socket->write(file->read(256 * 1024));
                }
                if (file->atEnd() && socket->bytesToWrite() == 0) {
                    socket->disconnectFromHost();
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            // The first call starts the flow; after it, each bytesWritten signal asks for more.
            more();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QString path_;
};

// Server, loader and ticker are all driven by this thread's event loop. A tick that comes late
// means that something kept the thread busy, and that includes the serving of the file, not just
// the loader's own work on it.
int throughNetwork(const QString &path, const std::optional<QList<GuideChannelKey>> &keys)
{
    FileServer server(path);
    QNetworkAccessManager network;
    GuideLoader loader(network);
    QElapsedTimer sinceTick;
    qint64 longestStallNs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    // Keeps the longest gap between two ticks. The gap includes the normal wait of a millisecond,
    // taken off when printing: a gap of 3.4 ms is shown as 2.4. `sinceTick` is started before the
    // event loop runs, so the first tick already finds a running clock.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStallNs = std::max(longestStallNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    ticker.start(1);
    sinceTick.start();
    QElapsedTimer timer;
    timer.start();
    const QString address = QStringLiteral("http://127.0.0.1:%1/guide.xml").arg(server.serverPort());
    // waitFor runs a nested event loop until the load has finished. Without a running loop neither
    // the server nor the ticker would get a turn.
    const std::optional<GuideLoadOutcome> outcome = QCoro::waitFor(
        loader.load(GuideLoadRequest{{address}, keys, QDateTime::currentSecsSinceEpoch(), {}}));
    const double seconds = timer.nsecsElapsed() / 1e9;
    ticker.stop();
    // Messages go to standard error, so that standard output carries just the line of figures.
    // They are printed before the check below, so a failed load still shows its reasons.
    for (const QString &message : outcome ? outcome->messages : QStringList()) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
    if (!outcome || !outcome->index) {
        std::fprintf(stderr, "nothing read\n");
        return 1;
    }
    // The ticker's own millisecond is not a stall.
    std::printf("channels=%zu programmes=%zu seconds=%.2f longest_stall_ms=%.1f\n",
                outcome->index->channels().size(), outcome->index->programmes().size(), seconds,
                std::max<qint64>(longestStallNs - 1'000'000, 0) / 1e6);
    return 0;
}

int compareReaders(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 1;
    }
    QByteArray piece(pieceBytes, '\0');
    {
        QElapsedTimer timer;
        timer.start();
        xmlSAXHandler handlers;
        std::memset(&handlers, 0, sizeof handlers);
        // libxml2 calls startElementNs only when this marker is set. The handlers left at null are
        // skipped, so no document tree is built and the pass stays bare.
        handlers.initialized = XML_SAX2_MAGIC;
        // Static because the handler has to be a plain function pointer: a lambda that captured a
        // local variable could not be converted to one.
        static qint64 elements = 0;
        handlers.startElementNs = [](void *, const xmlChar *, const xmlChar *, const xmlChar *, int,
                                     const xmlChar **, int, int, const xmlChar **) {
            ++elements;
        };
        handlers.characters = [](void *, const xmlChar *, int) {
        };
        xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&handlers, nullptr, nullptr, 0, nullptr);
        // Keeps the parser from fetching anything over the network, such as a DTD that the guide
        // names.
        xmlCtxtUseOptions(parser, XML_PARSE_NONET);
        // A read of 0 ends the loop at the end of the file. An error is -1, which counts as true
        // in the condition, so it needs its own test inside.
        while (const qint64 read = file.read(piece.data(), piece.size())) {
            if (read < 0) {
                break;
            }
            xmlParseChunk(parser, piece.constData(), static_cast<int>(read), 0);
        }
        // The final call carries no data, just the flag that the input is over, so that the parser
        // can finish what it still holds.
        xmlParseChunk(parser, nullptr, 0, 1);
        xmlFreeParserCtxt(parser);
        std::printf("reader=libxml2 elements=%lld seconds=%.2f\n", static_cast<long long>(elements),
                    timer.nsecsElapsed() / 1e9);
    }
    // Back to the start, so that the second reader gets the same bytes.
    file.seek(0);
    {
        QElapsedTimer timer;
        timer.start();
        QXmlStreamReader reader;
        qint64 elements = 0;
        qint64 textBytes = 0;
        // Takes every token that the data so far allows. When a piece ends in the middle of the
        // document the reader returns Invalid, which here means "wait for more": after the next
        // addData it carries on from where it stopped.
        auto drain = [&] {
            while (!reader.atEnd()) {
                const QXmlStreamReader::TokenType token = reader.readNext();
                if (token == QXmlStreamReader::StartElement) {
                    ++elements;
                    textBytes += reader.attributes().value(QLatin1StringView("channel")).size();
                } else if (token == QXmlStreamReader::Characters) {
                    textBytes += reader.text().size();
                } else if (token == QXmlStreamReader::Invalid) {
                    break;
                }
            }
        };
        while (const qint64 read = file.read(piece.data(), piece.size())) {
            if (read < 0) {
                break;
            }
            // This constructor copies the bytes, which matters because the next read overwrites
            // `piece`.
            reader.addData(QByteArray(piece.constData(), read));
            drain();
        }
        std::printf("reader=QXmlStreamReader elements=%lld seconds=%.2f\n", static_cast<long long>(elements),
                    timer.nsecsElapsed() / 1e9);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    // value(0) gives an empty string when there are no arguments, so these tests need no check of
    // the size first.
    if (arguments.value(0) == u"--generate" && arguments.size() >= 2) {
        int channels = 10000;
        int programmes = 1000000;
        for (const QString &argument : arguments) {
            if (argument.startsWith(u"--channels=")) {
                // 11 and 13 are the lengths of the two flags with their equals sign. The loop
                // looks at all arguments, so the options may come in any order after the path.
                channels = argument.mid(11).toInt();
            } else if (argument.startsWith(u"--programmes=")) {
                programmes = argument.mid(13).toInt();
            }
        }
        return generate(arguments[1], arguments.contains(u"--gzip"), channels, programmes);
    }
    if (arguments.value(0) == u"--compare-readers" && arguments.size() == 2) {
        return compareReaders(arguments[1]);
    }
    if (arguments.value(0) == u"--through-network" && arguments.size() >= 2) {
        std::optional<QList<GuideChannelKey>> keys;
        if (arguments.size() == 3) {
            keys = keysOf(arguments[2]);
        }
        return throughNetwork(arguments[1], keys);
    }
    if (arguments.isEmpty() || arguments.size() > 2) {
        std::fprintf(stderr, "usage: tavrin-guide-bench FILE [M3U] | --generate FILE [--gzip] | "
                             "--through-network FILE [M3U] | --compare-readers FILE\n");
        return 2;
    }
    // No M3U leaves this without a value, which is different from an M3U that yields an empty
    // list.
    std::optional<QList<GuideChannelKey>> keys;
    if (arguments.size() == 2) {
        keys = keysOf(arguments[1]);
    }
    QFile file(arguments[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s\n", qPrintable(file.errorString()));
        return 1;
    }
    // Read after the M3U's keys are loaded, so the memory they occupy belongs to the starting size
    // and is not charged to the guide.
    const long idleKib = statusKib("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The cast comes before the shift because 4 << 30 does not fit in an int. `now` is taken once
    // and used again for now/next below, so both work with the same moment.
    GuideParse parse(keys, now, qint64(4) << 30);
    QByteArray piece(pieceBytes, '\0');
    // Stops at the end of the file, on a read error, or as soon as push returns false. finish() is
    // called in each case, and its result says whether the guide was read completely.
    while (const qint64 read = file.read(piece.data(), piece.size())) {
        if (read < 0 || !parse.push(piece.constData(), read)) {
            break;
        }
    }
    const GuideReadResult result = parse.finish();
    const GuideIndex index = parse.takeIndex();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // VmHWM is the highest resident size the process has reached. It is read before the rows are
    // built and matched, so their memory does not count.
    const long peakKib = statusKib("VmHWM");
    // An incomplete reading is reported but does not end the run; the figures then describe what
    // was read up to that point.
    if (result.status != GuideReadStatus::complete) {
        std::fprintf(stderr, "%s\n", qPrintable(guideReadMessage(result) + " " + result.reason));
    }
    std::printf("channels=%zu programmes=%zu seconds=%.2f peak_rss_mb=%.0f\n", index.channels().size(),
                index.programmes().size(), seconds, (peakKib - idleKib) / 1024.0);

    // Now/next of every row: the rows are matched once when the list or the guide arrives; the pass
    // over them is what runs at each change.
    QList<GuideChannelKey> rows = keys.value_or(QList<GuideChannelKey>());
    if (rows.isEmpty()) {
        // Goes round the channels until there are 100,000 rows: with 10,000 channels each appears
        // ten times. An empty guide ends the loop before the remainder is taken, so there is no
        // division by zero and no rows are made.
        for (int row = 0; row < 100000 && !index.channels().empty(); ++row) {
            rows.append(
                GuideChannelKey{index.text(index.channels()[row % index.channels().size()].id), {}, {}});
        }
    }
    timer.restart();
    const std::vector<qint32> channels = index.match(rows);
    // Saved before the timer is restarted, so that the matching and the pass over the rows are
    // timed apart.
    const double matchMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    qint64 onNow = 0;
    // Uses the channels that match() returned, with no lookup by name in this loop. The count of
    // rows with a programme on now is printed beside the time, which shows how many of them found
    // something.
    for (const qint32 channel : channels) {
        onNow += index.nowNext(channel, now).now.has_value() ? 1 : 0;
    }
    std::printf("nownext_rows=%zu on_now=%lld ms=%.2f match_ms=%.1f\n", channels.size(),
                static_cast<long long>(onNow), timer.nsecsElapsed() / 1e6, matchMs);
    return 0;
}
