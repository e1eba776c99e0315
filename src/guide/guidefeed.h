#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

// The hand-over of a guide's bodies from the main thread, where the network delivers them, to the
// worker that reads them: the main thread appends pieces without ever waiting, the worker takes
// them in order and waits while there are none. The main thread keeps what is queued under a bound
// (it asks hasRoom() before it reads more from the network, and looks again shortly when there is
// none), so a fast server never piles a body up in memory.
//
// Thread: append, endBody, readLocalFile and cancel on one thread (the main thread); take and
// refuseBody on one other (the worker). The rest on any thread.
class GuideFeed {
public:
    struct Item {
        enum class Kind { bytes, endOfBody, localFile, cancelled };
        Kind kind = Kind::bytes;
        QByteArray bytes;
        // endOfBody: why the download failed or stopped, empty when the body is complete.
        // localFile: the file's path.
        QString text;
    };

    static constexpr qsizetype maximumQueuedBytes = 8 * 1024 * 1024;

    bool hasRoom() const;
    void append(QByteArray bytes);
    void endBody(const QString &failure);
    void readLocalFile(const QString &path);
    // Ends the worker's reading at its next take().
    void cancel();
    bool isCancelled() const;

    // The worker stopped reading body number `body` (counted from 0: it is done, or broken), so the
    // rest of it need not be downloaded.
    void refuseBody(int body) { refusedBody_ = body; }
    bool isBodyRefused(int body) const { return refusedBody_ == body; }

    // Body bytes the worker has read so far, of every body; for the progress line.
    void addBytesRead(qint64 bytes) { bytesRead_ += bytes; }
    qint64 bytesRead() const { return bytesRead_; }

    // The next item, waiting for one.
    Item take();

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Item> items_;
    qsizetype queuedBytes_ = 0;
    bool cancelled_ = false;
    std::atomic<int> refusedBody_ = -1;
    std::atomic<qint64> bytesRead_ = 0;
};
