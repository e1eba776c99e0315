#pragma once

#include "statefolders.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// One small versioned JSON file of remembered state: read once at start, written again whenever it
// changes.
//
// The file is a JSON object with a whole-number `version` (1 and up). A file that cannot be read
// (not JSON, not an object, no usable version, a folder, unreadable) is moved aside as `*.bad`
// (StateFolders::moveAside) and reads as missing, with `problem()` saying so for the user. A file of
// a newer version is read as far as it is understood; its own version number is kept when it is
// written back, and the owner keeps the fields it does not know, so nothing is lost.
//
// Writes are gathered: scheduleWrite() starts a one-second wait, and the changes made during it go
// out as one write. When it is due, the owner's snapshot (taken on the main thread, cheap: a copy of
// implicitly shared data) is turned into JSON and written atomically on this file's own writer
// thread, one write after the other. Before a write the file's modification time and size are
// compared with those it had when last read or written here: when someone else changed it
// (a hand edit), changedOnDisk() lets the owner read it again and apply its own unsaved changes on
// top, so the edit is not overwritten with stale data.
//
// Thread: main thread only; the writer thread touches only the snapshot it is given. The destructor
// writes what is still pending and waits for the writer.
class StateFile final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds gatherInterval{1000};

    enum class ReadResult { read, missing, movedAside };

    // Makes the file's JSON; runs on the writer thread.
    using Serializer = std::function<QJsonObject()>;

    StateFile(StateFolders::Kind kind, QString fileName, int version, QObject *parent = nullptr);
    ~StateFile() override;

    // The file's path; empty when its folder cannot be made.
    QString path() const { return path_; }
    int version() const { return version_; }

    // Reads the file into `root` (empty unless read).
    ReadResult read(QJsonObject &root);
    // Why the last read moved the file aside, for the user; null when it did not.
    QString problem() const { return problem_; }

    // Called on the main thread when a write is due; returns what makes the file's JSON.
    void setSnapshotProvider(std::function<Serializer()> provider)
    {
        snapshotProvider_ = std::move(provider);
    }

    void scheduleWrite();
    bool isWritePending() const { return gatherTimer_.isActive(); }
    // Writes what is pending now and waits until it is on disk (quitting, tests).
    void writeNow();

signals:
    // The file was changed by someone else since this object last read or wrote it, noticed when a
    // write fell due; handlers read it again before the write goes ahead.
    void changedOnDisk();
    // A write failed; the previous file is untouched.
    void writeFailed(const QString &reason);

private:
    struct Signature {
        bool exists = false;
        qint64 modifiedMilliseconds = 0;
        qint64 sizeBytes = 0;
        friend bool operator==(const Signature &, const Signature &) = default;
    };
    static Signature signatureOf(const QString &path);
    void write(bool waitForIt);

    QString path_;
    QString fileName_;
    int version_;
    // The version of the file as read, written back when newer than ours.
    int fileVersion_;
    QString problem_;
    std::function<Serializer()> snapshotProvider_;
    QTimer gatherTimer_;
    // One thread, so writes land in the order they were made.
    QThreadPool writer_;
    // What the file looked like after the last read or write here. The writer thread reports a
    // write's outcome through `written_`; the main thread takes it over before it compares.
    Signature known_;
    struct Written {
        std::mutex mutex;
        std::optional<Signature> signature;
        QString error;
        std::atomic<int> inFlight = 0;
    };
    std::shared_ptr<Written> written_ = std::make_shared<Written>();
    void takeWriteOutcome();
};

// The state of one file and the changes made to it since its last write, so that they can be
// applied again on top of a file that was edited by hand in the meantime. `Data` has
// `static Data fromJson(const QJsonObject &)` and `QJsonObject toJson() const`, keeps the fields it
// does not know, and is cheap to copy (implicitly shared members). Main thread only.
template <typename Data> class JsonStore {
public:
    JsonStore(StateFolders::Kind kind, const QString &fileName, int version,
              std::function<void()> reloaded = {})
        : file_(kind, fileName, version)
        , reloaded_(std::move(reloaded))
    {
        load();
        file_.setSnapshotProvider([this]() -> StateFile::Serializer {
            pending_.clear();
            return [data = data_] {
                return data.toJson();
            };
        });
        QObject::connect(&file_, &StateFile::changedOnDisk, &file_, [this] {
            load();
            for (const auto &change : pending_)
                change(data_);
            if (reloaded_)
                reloaded_();
        });
    }

    // Writes what is pending while the data it is made of is still there.
    ~JsonStore() { file_.writeNow(); }
    JsonStore(const JsonStore &) = delete;
    JsonStore &operator=(const JsonStore &) = delete;

    const Data &data() const { return data_; }
    StateFile &file() { return file_; }

    // Applies `change` now and remembers it until the next write.
    void change(std::function<void(Data &)> change)
    {
        change(data_);
        pending_.push_back(std::move(change));
        file_.scheduleWrite();
    }

private:
    void load()
    {
        QJsonObject root;
        data_ = file_.read(root) == StateFile::ReadResult::read ? Data::fromJson(root) : Data{};
    }

    StateFile file_;
    Data data_;
    std::vector<std::function<void(Data &)>> pending_;
    std::function<void()> reloaded_;
};
