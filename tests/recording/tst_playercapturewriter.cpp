/*
 * Runs the capture writer on made-up pictures and tones, then reads the MP4 back to check format,
 * picture, sound and length. A test creates a writer for a path, offers it stamped samples and
 * finishes it; the result holds the file's URL on success and an error text otherwise. Reading a
 * variant with `std::get` throws when it holds the other kind, so an unexpected outcome cannot
 * pass unnoticed. The kill test starts this same program again as a child, which an environment
 * variable turns into a plain writer.
 */
#include "capturesamples.h"
#include "playercapturewriter.h"
#include "playerrecordingtypes.h"
#include "recordedfile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <future>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The two colours are 190 apart in their red and blue channels, so the tests can tell them apart
// by one channel, even with a tolerance of 24 for encoding losses.
const QColor red(220, 30, 30);
const QColor blue(30, 30, 220);

// Offers pictures (30 a second) and tone blocks (every 20 ms) from `from` to `to` on the writer's
// timeline, in real time, so the encoder runs as it does when recording.
void feed(PlayerCaptureWriter &writer, QSize captured, std::chrono::nanoseconds from,
          std::chrono::nanoseconds to, double frequency, bool pictures = true)
{
    // Each wait is measured from this one start, not from the previous sample, so time spent
    // making and offering samples does not add up; a late sample goes out without a wait.
    const auto wallStart = std::chrono::steady_clock::now();
    auto nextPicture = from;
    // A tone block is stamped at its end, so the first one, covering `from` to `from` + 20 ms, is
    // due 20 ms in.
    auto nextSound = from + 20ms;
    while (nextPicture < to || nextSound < to) {
        // The earlier stamp goes first, and a picture wins a tie, so samples are offered in time
        // order.
        const bool pictureFirst = pictures && nextPicture <= nextSound;
        const auto at = pictureFirst ? nextPicture : nextSound;
        std::this_thread::sleep_until(wallStart + (at - from));
        if (pictureFirst) {
            writer.offer(splitPicture(captured, red, blue, at));
            nextPicture += 1'000'000'000ns / 30;
        } else {
            // The block's first frame follows from the time alone, at 48 frames per millisecond: a
            // block ending at 10,020 ms starts at 10,020 × 48 - 960 = 480,000, exactly 10 s. The
            // phase thus also continues from one call to the next, as long as the stamps are whole
            // milliseconds.
            writer.offer(toneBlock(frequency, at, (at.count() / 1'000'000) * 48 - 960));
            nextSound += 20ms;
        }
        // Without pictures `nextPicture` stays at `from`, so the loop's own condition would hold
        // forever.
        if (!pictures && nextSound >= to)
            break;
    }
}

// Turns the writer's callback into a blocking call. The lambda may refer to the local promise
// because `get()` waits until the value is set. The callback must not depend on this thread's
// event loop, which does not run during the wait.
PlayerCaptureWriter::Result finished(PlayerCaptureWriter &writer)
{
    std::promise<PlayerCaptureWriter::Result> result;
    writer.finish([&](PlayerCaptureWriter::Result r) { result.set_value(std::move(r)); });
    return result.get_future().get();
}

// Null means that creation failed; the reason goes to the test log, and callers check the pointer
// before they use it.
std::unique_ptr<PlayerCaptureWriter> created(const QString &path, QSize size)
{
    auto writer = PlayerCaptureWriter::create(QUrl::fromLocalFile(path), size);
    if (auto *error = std::get_if<QString>(&writer)) {
        qWarning("%s", qPrintable(*error));
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<PlayerCaptureWriter>>(writer));
}

// Offers pictures until killed; the parent test kills the process while it writes.
int writeUntilKilled(const QString &path)
{
    std::unique_ptr<PlayerCaptureWriter> writer = created(path, QSize(640, 360));
    // The early exit is what the parent notices: it stops waiting once the child no longer runs.
    if (!writer)
        return 1;
    // 999 s in real time far outlasts the parent's wait of 30 s, so the writer is normally cut off
    // here, without `finish`.
    feed(*writer, QSize(640, 360), 1s, 1000s, 440);
    return 0;
}

} // namespace

// The MP4 writer on FFmpeg, read back with ffprobe and ffmpeg.
class TestPlayerCaptureWriter : public QObject {
    Q_OBJECT

private slots:
    void bitRate_data();
    void bitRate();
    void writesHighProfileVideoAndAacSound_data();
    void writesHighProfileVideoAndAacSound();
    void picturesStoredBottomUpComeOutUpright_data();
    void picturesStoredBottomUpComeOutUpright();
    void timelineStartsAtTheFirstPicture();
    void finishingWithoutAPictureRemovesTheFile();
    void picturesFasterThanTheEncoderAreDropped();
    void creation_data();
    void creation();
    void fullDiskKeepsWhatWasWritten();
    void killedRecordingStaysPlayable();

private:
    // Shared by all tests and deleted with the test object. Rows of one test reuse a file name, so
    // a later row writes over the earlier row's file.
    QTemporaryDir dir_;
};

// The rate is 6 bits per second for each pixel, but at least 4,000,000: 1280 × 720 × 6 =
// 5,529,600, whereas 640 × 360 × 6 = 1,382,400 is raised to the floor.
void TestPlayerCaptureWriter::bitRate_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("bitsPerSecond");
    QTest::newRow("640x360 gets the floor") << QSize(640, 360) << qint64(4'000'000);
    QTest::newRow("1280x720") << QSize(1280, 720) << qint64(5'529'600);
    QTest::newRow("1920x1080") << QSize(1920, 1080) << qint64(12'441'600);
}

void TestPlayerCaptureWriter::bitRate()
{
    QFETCH(QSize, size);
    QFETCH(qint64, bitsPerSecond);
    QCOMPARE(PlayerCaptureWriter::videoBitRate(size), bitsPerSecond);
}

void TestPlayerCaptureWriter::writesHighProfileVideoAndAacSound_data()
{
    QTest::addColumn<QSize>("captured");
    QTest::addColumn<QSize>("output");
    QTest::newRow("native size") << QSize(640, 360) << QSize(640, 360);
    // 480 × 270 is enlarged exactly four times. The portrait row is not an exact fit: at 1920
    // high, 202 × 360 would be about 1077 wide, not 1080.
    QTest::newRow("enlarged to the HD box") << QSize(480, 270) << QSize(1920, 1080);
    QTest::newRow("portrait column") << QSize(202, 360) << QSize(1080, 1920);
}

void TestPlayerCaptureWriter::writesHighProfileVideoAndAacSound()
{
    QFETCH(QSize, captured);
    QFETCH(QSize, output);
    const QString path = dir_.filePath(u"written.mp4"_s);
    std::unique_ptr<PlayerCaptureWriter> writer = created(path, output);
    QVERIFY(writer);
    feed(*writer, captured, 10s, 13s, 440);
    const auto result = finished(*writer);
    QCOMPARE(std::get<QUrl>(result), QUrl::fromLocalFile(path));

    const RecordedFile file = probeRecording(path);
    QCOMPARE(formatMismatches(file, output), QString());
    // Three seconds were fed; the margin leaves room for the last picture's length and the sound's
    // framing.
    QVERIFY2(file.durationSeconds > 2.8 && file.durationSeconds < 3.3,
             qPrintable(QString::number(file.durationSeconds)));

    // The picture is fitted to the output, left red and right blue.
    const QImage frame = recordedFrame(path, 1.5, output.width(), output.height());
    QVERIFY(!frame.isNull());
    // The points lie at a quarter and three quarters of the width, far from the seam in the
    // middle, where scaling and compression blend the colours.
    const int y = output.height() / 2;
    QVERIFY(qAbs(frame.pixelColor(output.width() / 4, y).red() - red.red()) < 24);
    QVERIFY(qAbs(frame.pixelColor(output.width() * 3 / 4, y).blue() - blue.blue()) < 24);
    QVERIFY(toneShare(recordedSound(path, 0.5), 440) > 0.8);
}

void TestPlayerCaptureWriter::picturesStoredBottomUpComeOutUpright_data()
{
    // One row keeps the size and one enlarges, so the flip is checked both with and without
    // scaling.
    QTest::addColumn<QSize>("captured");
    QTest::addColumn<QSize>("output");
    QTest::newRow("native size") << QSize(640, 360) << QSize(640, 360);
    QTest::newRow("enlarged") << QSize(480, 270) << QSize(1920, 1080);
}

// Rows from the bottom (OpenGL's order): the first rows in memory are the picture's bottom.
void TestPlayerCaptureWriter::picturesStoredBottomUpComeOutUpright()
{
    QFETCH(QSize, captured);
    QFETCH(QSize, output);
    const QString path = dir_.filePath(u"upright.mp4"_s);
    std::unique_ptr<PlayerCaptureWriter> writer = created(path, output);
    QVERIFY(writer);
    // Left red and right blue, turned a quarter: the first half of the rows red, the second blue.
    const QSize turned(captured.height(), captured.width());
    // Swapping x and y turns the left and right halves into upper and lower rows. For 640 × 360
    // the source is 360 × 640, red in columns 0 to 179; row y of the copy is column y of the
    // source, so rows 0 to 179 come out red.
    CaptureSample picture = splitPicture(turned, red, blue, 0s);
    auto rows = std::make_shared<std::vector<std::uint8_t>>(picture.data->size());
    for (int y = 0; y < captured.height(); ++y)
        for (int x = 0; x < captured.width(); ++x)
            std::memcpy(rows->data() + (std::size_t(y) * captured.width() + x) * 4,
                        picture.data->data() + (std::size_t(x) * turned.width() + y) * 4, 4);
    picture.data = rows;
    // Width, height and row length must change together with the buffer, as the copy has its sides
    // swapped: a row is now 640 × 4 = 2560 bytes instead of 1440.
    picture.width = captured.width();
    picture.height = captured.height();
    picture.bytesPerLine = captured.width() * 4;
    picture.isBottomUp = true;
    // One second of pictures is offered in about a third of a second, with a pause after each so
    // the encoder can work in between. No sound is offered, so the writer must also finish with
    // pictures alone.
    for (int i = 0; i < 30; ++i) {
        picture.presentationTime = i * (1'000'000'000ns / 30);
        writer->offer(picture);
        std::this_thread::sleep_for(10ms);
    }
    QCOMPARE(std::get<QUrl>(finished(*writer)), QUrl::fromLocalFile(path));
    const QImage frame = recordedFrame(path, 0.5, output.width(), output.height());
    QVERIFY(!frame.isNull());
    // Red was first in memory and so belongs at the bottom. If the flag were ignored, the upper
    // point would be red and both checks would fail.
    const int x = output.width() / 2;
    QVERIFY(qAbs(frame.pixelColor(x, output.height() / 4).blue() - blue.blue()) < 24);
    QVERIFY(qAbs(frame.pixelColor(x, output.height() * 3 / 4).red() - red.red()) < 24);
}

// The two stretches use different tones so that sound from before the first picture can be
// recognised in the file. It must be left out: the length is about two seconds, not three, and
// hardly any 1 kHz remains.
void TestPlayerCaptureWriter::timelineStartsAtTheFirstPicture()
{
    const QString path = dir_.filePath(u"late-picture.mp4"_s);
    std::unique_ptr<PlayerCaptureWriter> writer = created(path, QSize(320, 180));
    QVERIFY(writer);
    // A second of a 1 kHz tone before the first picture, then two seconds of 440 Hz with pictures.
    feed(*writer, QSize(320, 180), 5s, 6s, 1000, false);
    // Sound alone must not start the session; the next call's first picture, at 6 s, does.
    QVERIFY(!writer->isSessionStarted());
    feed(*writer, QSize(320, 180), 6s, 8s, 440);
    QVERIFY(std::holds_alternative<QUrl>(finished(*writer)));

    const RecordedFile file = probeRecording(path);
    QVERIFY2(file.durationSeconds > 1.8 && file.durationSeconds < 2.3,
             qPrintable(QString::number(file.durationSeconds)));
    const std::vector<float> sound = recordedSound(path, 0);
    QVERIFY(toneShare(sound, 1000) < 0.01);
    QVERIFY(toneShare(sound, 440) > 0.7);
}

void TestPlayerCaptureWriter::finishingWithoutAPictureRemovesTheFile()
{
    const QString path = dir_.filePath(u"no-picture.mp4"_s);
    std::unique_ptr<PlayerCaptureWriter> writer = created(path, QSize(320, 180));
    QVERIFY(writer);
    // The file exists as soon as the writer does; without this check the last one would also pass
    // if no file had ever been made.
    QVERIFY(QFile::exists(path));
    feed(*writer, QSize(320, 180), 1s, 1200ms, 440, false);
    const auto result = finished(*writer);
    QCOMPARE(std::get<QString>(result), description(RecorderError::noFramesCaptured));
    QCOMPARE(writer->status(), PlayerCaptureWriter::Status::cancelled);
    QVERIFY(!QFile::exists(path));
}

void TestPlayerCaptureWriter::picturesFasterThanTheEncoderAreDropped()
{
    // Four seconds of 1080p pictures offered at once, far faster than the encoder takes them: what
    // does not fit its queue is dropped, not queued, and what was taken is in the file.
    const QString path = dir_.filePath(u"burst.mp4"_s);
    std::unique_ptr<PlayerCaptureWriter> writer = created(path, QSize(1920, 1080));
    QVERIFY(writer);
    // A 1080p picture takes 1920 × 1080 × 4 = 8,294,400 bytes, so it is built once. The copies in
    // the loop share its pixels through the pointer and differ only in their stamp, which keeps
    // the offers fast.
    const CaptureSample picture = splitPicture(QSize(1920, 1080), red, blue, 0ns);
    constexpr int offered = 120;
    for (int i = 0; i < offered; ++i) {
        CaptureSample next = picture;
        next.presentationTime = i * (1'000'000'000ns / 30);
        writer->offer(next);
    }
    // Finish comes before the counts are read, so that pictures still queued have been written and
    // the sums below are final.
    QVERIFY(std::holds_alternative<QUrl>(finished(*writer)));
    const PlayerCaptureWriter::Counts counts = writer->counts();
    QCOMPARE(counts.framesOffered, offered);
    // A queue that starts empty takes at least its limit before it has to drop anything, hence the
    // lower bound.
    QVERIFY2(counts.framesDropped > 0 && counts.framesWritten >= PlayerCaptureWriter::pendingFrameLimit,
             qPrintable(u"%1 written, %2 dropped"_s.arg(counts.framesWritten).arg(counts.framesDropped)));
    // A picture is either written or counted as dropped; none may vanish uncounted. The file must
    // then hold exactly the written number.
    QCOMPARE(counts.framesWritten + counts.framesDropped, offered);
    QCOMPARE(probeRecording(path).videoFrames, counts.framesWritten);
}

void TestPlayerCaptureWriter::creation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("an existing file is replaced") << u"existing.mp4"_s << true << QString();
    QTest::newRow("a folder that is not there")
        << u"missing/a.mp4"_s << false << u"No such file or directory"_s;
    // The path goes through `existing.mp4`, which the test writes as an ordinary file before every
    // row.
    QTest::newRow("a folder that is a file") << u"existing.mp4/a.mp4"_s << false << u"Not a directory"_s;
}

void TestPlayerCaptureWriter::creation()
{
    QFETCH(QString, name);
    QFETCH(bool, succeeds);
    QFETCH(QString, errorPart);
    const QString path = dir_.filePath(name);
    QFile existing(dir_.filePath(u"existing.mp4"_s));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    // This text is no MP4, so the file can only be readable at the end if the writer replaced it.
    existing.write("not a recording");
    existing.close();

    auto writer = PlayerCaptureWriter::create(QUrl::fromLocalFile(path), QSize(320, 180));
    QCOMPARE(std::holds_alternative<std::unique_ptr<PlayerCaptureWriter>>(writer), succeeds);
    if (!succeeds) {
        const QString error = std::get<QString>(writer);
        // The message has to name both the system's reason and the path that failed.
        QVERIFY2(error.contains(errorPart) && error.contains(path), qPrintable(error));
        return;
    }
    auto &replacing = *std::get<std::unique_ptr<PlayerCaptureWriter>>(writer);
    feed(replacing, QSize(320, 180), 1s, 2s, 440);
    QVERIFY(std::holds_alternative<QUrl>(finished(replacing)));
    QVERIFY(probeRecording(path).isReadable);
}

void TestPlayerCaptureWriter::fullDiskKeepsWhatWasWritten()
{
    // A 1 MiB file system fills after about two seconds of 4 Mbit/s.
    const QString mountPoint = dir_.filePath(u"small-disk"_s);
    if (!mountSmallDisk(mountPoint, u"1m"_s))
        QSKIP("Mounting a small file system is not allowed here; the full-disk case needs it.");
    // Runs on every way out, including a failed check, which returns early. It is declared before
    // the writer, so the writer is destroyed first and no longer holds a file on the disk when it
    // is unmounted.
    const auto unmount = qScopeGuard([&] { unmountSmallDisk(mountPoint); });

    const QString path = mountPoint + u"/full.mp4"_s;
    std::unique_ptr<PlayerCaptureWriter> writer = created(path, QSize(640, 360));
    QVERIFY(writer);
    std::promise<QString> failure;
    // A promise takes one value and throws on a second, so the test also relies on the failure
    // being reported only once.
    writer->setFailureHandler([&](const QString &description) { failure.set_value(description); });
    // Noise does not compress: a picture that changes every frame fills the disk quickly.
    const auto wallStart = std::chrono::steady_clock::now();
    auto future = failure.get_future();
    // At most 600 pictures, 20 s, are offered; the zero wait only looks whether the failure has
    // arrived and does not block.
    for (int frame = 0; frame < 30 * 20 && future.wait_for(0s) != std::future_status::ready; ++frame) {
        CaptureSample picture = splitPicture(QSize(640, 360), red, blue, 1s + frame * 33'333'333ns);
        auto noisy = std::make_shared<std::vector<std::uint8_t>>(*picture.data);
        // The frame number is added before the shift, so 40503 / 8192 ≈ 4.9 moves each byte by 4
        // or 5 from one picture to the next, wrapping at 256.
        for (std::size_t i = 0; i < noisy->size(); ++i)
            (*noisy)[i] =
                static_cast<std::uint8_t>((i * 2654435761u + static_cast<std::size_t>(frame) * 40503u) >> 13);
        picture.data = noisy;
        std::this_thread::sleep_until(wallStart + frame * 33ms);
        writer->offer(picture);
    }
    // The failure may arrive some time after the picture that caused it, hence a further wait.
    QCOMPARE(future.wait_for(10s), std::future_status::ready);
    QVERIFY(future.get().contains(u"No space left on device"_s));

    // Finishing after a failure still answers, with the same error, and unlike a recording without
    // pictures it leaves the file in place. The file is read before the guard unmounts the disk.
    const auto result = finished(*writer);
    QVERIFY(std::get<QString>(result).contains(u"No space left on device"_s));
    const RecordedFile file = probeRecording(path);
    QVERIFY2(file.isReadable && file.durationSeconds > 0.5,
             "the fragments written before the disk was full play");
}

void TestPlayerCaptureWriter::killedRecordingStaysPlayable()
{
    const QString path = dir_.filePath(u"killed.mp4"_s);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Tells the child to write to this path instead of running the tests; see `main`.
    environment.insert(u"TAVRIN_WRITE_UNTIL_KILLED"_s, path);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    // Three fragments (a key frame every two seconds) are on disk after about six seconds.
    const QDeadlineTimer deadline(30s);
    // Waits for a size rather than a time, since encoding speed varies, and gives up after 30 s or
    // when the child ends.
    while (QFileInfo(path).size() < 1'500'000 && !deadline.hasExpired() && child.state() == QProcess::Running)
        QTest::qWait(100);
    // A child that ended by itself would make the kill pointless and the file no proof.
    QCOMPARE(child.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    // Once the process is gone nothing more is written, so the file read below is final.
    QVERIFY(child.waitForFinished());

    const RecordedFile file = probeRecording(path);
    QVERIFY(file.isReadable);
    // At least one whole two-second fragment must play, with a little tolerance; whatever was
    // still in memory is lost.
    QVERIFY2(file.durationSeconds >= 1.9, qPrintable(QString::number(file.durationSeconds)));
    QVERIFY(toneShare(recordedSound(path, 0.5), 440) > 0.7);
}

// Written by hand instead of with a Qt Test macro because the variable must be looked at before
// any test starts. The application object comes first: the tests need it for the program's own
// path and for waiting with events.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const QString path = qEnvironmentVariable("TAVRIN_WRITE_UNTIL_KILLED"); !path.isEmpty())
        return writeUntilKilled(path);
    TestPlayerCaptureWriter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playercapturewriter.moc"
