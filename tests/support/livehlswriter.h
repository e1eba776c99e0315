#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

#include <chrono>

// ffmpeg writing a live HLS channel into a folder, as a live origin does: a sliding window of
// segments without an end tag, made in real time from a test picture and tone. The list is
// "channel.m3u8", the segments "channel<N>.ts". ffmpeg stops when the writer is destroyed.
class LiveHlsWriter {
public:
    struct Options {
        QSize pictureSize{192, 108};
        // Video bit rate ("8M"); empty for the encoder's own choice.
        QString videoBitrate;
        int segmentSeconds = 1;
        int windowSegments = 3;
    };

    static constexpr const char *listName = "channel.m3u8";

    LiveHlsWriter(const QString &directory, Options options);
    ~LiveHlsWriter();

    // Starts ffmpeg and waits until the window holds its first `segments` segments; false when ffmpeg
    // did not start or no such segment came within `timeout`.
    bool start(int segments, std::chrono::milliseconds timeout);

private:
    QString directory_;
    Options options_;
    QProcess ffmpeg_;
};
