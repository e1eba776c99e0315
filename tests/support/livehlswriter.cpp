/*
 * Runs ffmpeg as a child process that encodes a generated picture and tone into a sliding HLS
 * window. start() builds the command line from the options, then polls the folder until the wanted
 * segment file appears. The process keeps writing after that, until the destructor kills it.
 */
#include "livehlswriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

LiveHlsWriter::LiveHlsWriter(const QString &directory, Options options)
    : directory_(directory)
    , options_(std::move(options))
{
}

LiveHlsWriter::~LiveHlsWriter()
{
    // Waiting after the kill ensures ffmpeg has stopped writing into the folder before the
    // destructor returns.
    if (ffmpeg_.state() != QProcess::NotRunning) {
        ffmpeg_.kill();
        ffmpeg_.waitForFinished();
    }
}

bool LiveHlsWriter::start(int segments, std::chrono::milliseconds timeout)
{
    const QString picture = QStringLiteral("testsrc2=size=%1x%2:rate=25")
                                .arg(options_.pictureSize.width())
                                .arg(options_.pictureSize.height());
    QStringList arguments{"-nostdin", "-loglevel", "error",   "-re",       "-f",       "lavfi",
                          "-i",       picture,     "-f",      "lavfi",     "-i",       "sine",
                          "-c:v",     "libx264",   "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    if (!options_.videoBitrate.isEmpty()) {
        // A buffer equal to the bit rate holds one second of video: "8M" caps the rate at 8 Mbit/s
        // over an 8 Mbit buffer.
        arguments += {"-tune",    "zerolatency",         "-b:v",     options_.videoBitrate,
                      "-maxrate", options_.videoBitrate, "-bufsize", options_.videoBitrate};
    }
    // HLS segments are cut at key frames, so the key frame interval matches the segment length: 2
    // seconds at 25 frames per second gives 50.
    arguments += {"-g",
                  QString::number(25 * options_.segmentSeconds),
                  "-c:a",
                  "aac",
                  "-f",
                  "hls",
                  "-hls_time",
                  QString::number(options_.segmentSeconds),
                  "-hls_list_size",
                  QString::number(options_.windowSegments),
                  "-hls_flags",
                  "delete_segments",
                  QString::fromLatin1(listName)};
    ffmpeg_.setWorkingDirectory(directory_);
    ffmpeg_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg_.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg_.waitForStarted()) {
        return false;
    }
    // Numbering starts at 0, so 3 segments means waiting for channel2.ts.
    const QString last = QDir(directory_).filePath(QStringLiteral("channel%1.ts").arg(segments - 1));
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(last)) {
        if (waited.elapsed() > timeout.count() || ffmpeg_.state() == QProcess::NotRunning) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ffmpeg_.waitForFinished(50);
    }
    return true;
}
