/*
 * Reads a versioned JSON state file and writes it back in the background. scheduleWrite() starts a
 * timer, write() takes a snapshot on the owner's thread, and one writer thread turns it into JSON
 * and saves it. The outcome returns through `written_`, guarded by its mutex, and is picked up by
 * the next call to takeWriteOutcome(). `known_` holds the file's last known signature, and a
 * different one on disk before a write is reported as a change from outside.
 */
#include "statefile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>

namespace {

// How soon a write that found the previous one still running tries again.
constexpr std::chrono::milliseconds busyRetryInterval{100};

} // namespace

StateFile::StateFile(StateFolders::Kind kind, QString fileName, int version, QObject *parent)
    : QObject(parent)
    , fileName_(std::move(fileName))
    , version_(version)
    , fileVersion_(version)
{
    QString error;
    // Without a usable folder the path stays empty; reads then report a missing file and writes do
    // nothing.
    path_ = StateFolders::filePath(kind, fileName_, &error).value_or(QString());
    writer_.setMaxThreadCount(1);
    gatherTimer_.setSingleShot(true);
    gatherTimer_.setInterval(gatherInterval);
    connect(&gatherTimer_, &QTimer::timeout, this, [this] { write(false); });
}

StateFile::~StateFile()
{
    // A pending write calls the snapshot provider from here, so whatever that reads must still be
    // alive.
    writeNow();
}

StateFile::Signature StateFile::signatureOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {true, info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch(), info.size()};
}

StateFile::ReadResult StateFile::read(QJsonObject &root)
{
    root = {};
    problem_ = QString();
    if (path_.isEmpty())
        return ReadResult::missing;
    // A write still running would change the file during the read. Its outcome is taken now, or
    // its older signature would later replace the one set below.
    writer_.waitForDone();
    takeWriteOutcome();
    const QFileInfo info(path_);
    known_ = signatureOf(path_);
    // A link whose target is gone does not exist but is still a link; it goes on to fail at
    // opening and is set aside.
    if (!info.exists() && !info.isSymLink())
        return ReadResult::missing;

    QString reason;
    if (info.isDir()) {
        reason = QStringLiteral("it is a folder");
    } else {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) {
            reason = file.errorString();
        } else {
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
            const QJsonValue version = document.object().value(QLatin1String("version"));
            if (parseError.error != QJsonParseError::NoError)
                reason = parseError.errorString();
            else if (!document.isObject())
                reason = QStringLiteral("it is not a JSON object");
            else if (!version.isDouble() || version.toDouble() < 1 ||
                     version.toDouble() != std::floor(version.toDouble()))
                reason = QStringLiteral("it has no version number");
            else {
                root = document.object();
                // A file of a higher version keeps its number: with `version_` 1 and a file saying
                // 3, later writes say 3 again.
                fileVersion_ = std::max(version_, version.toInt());
                return ReadResult::read;
            }
        }
    }
    const bool isMoved = StateFolders::moveAside(path_);
    // Moving the file changes what is at the path; with the old signature the next write would
    // report a change from outside.
    known_ = signatureOf(path_);
    problem_ =
        isMoved
            ? QStringLiteral("%1 could not be read (%2) and was set aside as %1.bad").arg(fileName_, reason)
            : QStringLiteral("%1 could not be read (%2)").arg(fileName_, reason);
    return ReadResult::movedAside;
}

void StateFile::scheduleWrite()
{
    // Later calls do not restart a running timer, so steady changes cannot keep putting the write
    // off.
    if (!gatherTimer_.isActive())
        gatherTimer_.start(gatherInterval);
}

void StateFile::writeNow()
{
    if (gatherTimer_.isActive()) {
        gatherTimer_.stop();
        write(true);
    }
    writer_.waitForDone();
    takeWriteOutcome();
}

void StateFile::takeWriteOutcome()
{
    QString error;
    {
        const std::lock_guard lock(written_->mutex);
        if (written_->signature)
            known_ = *written_->signature;
        written_->signature.reset();
        std::swap(error, written_->error);
    }
    // Emitted after the lock is released, so a slot that calls back into this object does not
    // block on the mutex.
    if (!error.isNull())
        emit writeFailed(error);
}

void StateFile::write(bool waitForIt)
{
    if (!snapshotProvider_ || path_.isEmpty())
        return;
    if (written_->inFlight > 0) {
        // The timer's call never blocks: it tries again later. A caller that must have the file
        // written waits for the earlier write instead.
        if (!waitForIt) {
            gatherTimer_.start(busyRetryInterval);
            return;
        }
        writer_.waitForDone();
    }
    // Has to come before the comparison, or this object's own last write would look like a change
    // from outside.
    takeWriteOutcome();
    if (signatureOf(path_) != known_)
        emit changedOnDisk();

    // Taken after the signal, so what directly connected slots change in response is still part of
    // this write.
    Serializer serializer = snapshotProvider_();
    const int fileVersion = fileVersion_;
    ++written_->inFlight;
    // The job captures what it needs and not `this`. The version is inserted last and replaces one
    // the serializer may have set.
    writer_.start([serializer = std::move(serializer), written = written_, path = path_, fileVersion] {
        QJsonObject root = serializer();
        root.insert(QLatin1String("version"), fileVersion);
        QString error;
        const bool isWritten =
            StateFolders::writeAtomically(path, QJsonDocument(root).toJson(QJsonDocument::Indented), &error);
        {
            const std::lock_guard lock(written->mutex);
            written->signature = signatureOf(path);
            if (!isWritten)
                written->error = error;
        }
        // Lowered only once the outcome is stored, so a count of 0 means there is nothing left to
        // wait for.
        --written->inFlight;
    });
    if (waitForIt) {
        writer_.waitForDone();
        takeWriteOutcome();
    }
}
