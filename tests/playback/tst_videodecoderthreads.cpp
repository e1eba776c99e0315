/*
 * Checks the number of threads used to decode video, first as a plain function over a table of
 * picture sizes and processor counts, then in a running engine. The second test writes short clips
 * with the ffmpeg program, plays them one after another in one engine and picks the thread count
 * out of each decoder's log line. Its expected values come from the function that the first test
 * checks, so it shows only that the engine uses that function.
 */
#include "mpvplayerengine.h"
#include "videodecoderthreads.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// How many threads decode a picture of each size, and that each item's decoder of a real core opens
// with the count for its own picture.
class TestVideoDecoderThreads : public QObject {
    Q_OBJECT

private slots:
    void threadCount_data();
    void threadCount();
    void eachItemDecodesWithTheCountForItsPicture();
};

void TestVideoDecoderThreads::threadCount_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("processors");
    QTest::addColumn<int>("expected");
    QTest::newRow("small picture") << QSize(320, 180) << 16 << 2;
    QTest::newRow("720p") << QSize(1280, 720) << 16 << 3;
    QTest::newRow("1080p") << QSize(1920, 1080) << 16 << 5;
    QTest::newRow("1440p") << QSize(2560, 1440) << 16 << 9;
    QTest::newRow("2160p, FFmpeg's limit") << QSize(3840, 2160) << 32 << 16;
    // The processor count caps the result: 2160p gives 16 threads with 32 processors but 8 with 8.
    QTest::newRow("2160p on 8 processors") << QSize(3840, 2160) << 8 << 8;
    QTest::newRow("1080p on 2 processors") << QSize(1920, 1080) << 2 << 2;
    QTest::newRow("1080p on one processor") << QSize(1920, 1080) << 1 << 1;
    QTest::newRow("small picture on one processor") << QSize(320, 180) << 1 << 1;
    QTest::newRow("unknown size, as 1080p") << QSize() << 16 << 5;
    // Turning the picture keeps its 2,073,600 pixels, and the count stays 5.
    QTest::newRow("portrait 1080p") << QSize(1080, 1920) << 16 << 5;
}

void TestVideoDecoderThreads::threadCount()
{
    QFETCH(QSize, picture);
    QFETCH(int, processors);
    QFETCH(int, expected);
    QCOMPARE(VideoDecoderThreads::threadCount(picture, processors), expected);
}

void TestVideoDecoderThreads::eachItemDecodesWithTheCountForItsPicture()
{
    QTemporaryDir media;
    QVERIFY(media.isValid());
    // Clips are named by width, so the third one replaces the first 320.mp4, which -y permits
    // without asking.
    const QList<QSize> sizes{QSize(320, 180), QSize(1920, 1080), QSize(320, 180)};
    for (const QSize size : sizes) {
        QProcess ffmpeg;
        ffmpeg.setWorkingDirectory(media.path());
        ffmpeg.start(
            QStringLiteral("ffmpeg"),
            {"-y", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
             QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=1").arg(size.width()).arg(size.height()),
             "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
             QStringLiteral("%1.mp4").arg(size.width())});
        // False as well when ffmpeg cannot be started, so a machine without it fails here.
        QVERIFY(ffmpeg.waitForFinished(60'000) && ffmpeg.exitCode() == 0);
    }

    QString error;
    std::unique_ptr<MpvPlayerEngine> engine =
        MpvPlayerEngine::create({MpvPlayerEngine::VideoOutput::none, MpvPlayerEngine::AudioOutput::none,
                                 MpvPlayerEngine::HardwareDecoding::none, QStringLiteral("v")},
                                &error);
    QVERIFY2(engine, qPrintable(error));
    // mpv's video decoder says how many threads it asks FFmpeg for as it opens.
    QList<int> requested;
    const QRegularExpression requesting(QStringLiteral("^Requesting (\\d+) threads for decoding"));
    // Connected before the first load, because the line appears while a decoder opens.
    connect(engine.get(), &MpvPlayerEngine::logMessage, this,
            [&](const QString &, const QString &prefix, const QString &text) {
                if (const QRegularExpressionMatch match = requesting.match(text);
                    prefix == QStringLiteral("vd") && match.hasMatch())
                    requested << match.captured(1).toInt();
            });
    // A small picture, a large one, then a small one again: the count follows each item.
    const int processors = QThread::idealThreadCount();
    QList<int> expected;
    for (const QSize size : sizes) {
        expected << VideoDecoderThreads::threadCount(size, processors);
        engine->load(QUrl::fromLocalFile(media.filePath(QStringLiteral("%1.mp4").arg(size.width()))));
        engine->play();
        // Waits for this item's line before the next load, and compares the whole list so far.
        // With 16 processors it grows from 2 to 2, 5 and then 2, 5, 2.
        QTRY_COMPARE_WITH_TIMEOUT(requested, expected, 10'000);
    }
}

QTEST_GUILESS_MAIN(TestVideoDecoderThreads)
#include "tst_videodecoderthreads.moc"
