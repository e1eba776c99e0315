/*
 * Runs ffprobe and ffmpeg as child processes and turns their standard output into values a test
 * can compare. Everything read back goes through runForOutput(), whose empty result on failure
 * becomes an unreadable RecordedFile, a null image or an empty sound, so callers check those
 * instead of an error code. toneShare() then tells how much of a decoded sound lies at one
 * frequency. Both programs must be on the PATH.
 */
#pragma once

// Reading recordings back the way other programs do: ffprobe for what the file holds, ffmpeg for a
// picture and the sound.

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cmath>
#include <numbers>
#include <vector>

// The defaults stand for what was not found, so an absent stream shows as an empty codec name and
// zeros.
struct RecordedFile {
    bool isReadable = false;
    QString videoCodec;
    QString videoProfile;
    int width = 0;
    int height = 0;
    QString audioCodec;
    int sampleRate = 0;
    int channels = 0;
    double durationSeconds = 0;
    int videoFrames = 0;
};

inline QByteArray runForOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A false wait covers a program that did not start as well as one still running after two
    // minutes. Output is collected during the wait, so a full pipe does not stall the child.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Writes an H.264 video of the lavfi source `picture` with a 440 Hz tone, `seconds` long, to `path`.
inline bool makeVideoWithTone(const QString &path, const QString &picture, double seconds)
{
    // The line is split at spaces, so `picture` must hold none; the path is appended after the
    // split and may. The tone source has no end of its own, so -t sets the length.
    const QStringList arguments =
        QStringLiteral("-v error -y -f lavfi -i %1 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                       "-t %2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -f mp4")
            .arg(picture, QString::number(seconds))
            .split(u' ');
    return QProcess::execute(QStringLiteral("ffmpeg"), arguments + QStringList{path}) == 0;
}

// What ffprobe finds in the file; isReadable is false when it cannot open it or finds no video.
inline RecordedFile probeRecording(const QString &path)
{
    // nb_read_packets, read below, is reported only because of -count_packets.
    const QByteArray json =
        runForOutput(QStringLiteral("ffprobe"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                      QStringLiteral("-show_streams"), QStringLiteral("-show_format"), QStringLiteral("-of"),
                      QStringLiteral("json"), path});
    RecordedFile file;
    // Empty or broken JSON gives an empty object, so the loop is skipped and the defaults remain.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    for (const QJsonValue &value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() == u"video") {
            file.videoCodec = stream.value(QStringLiteral("codec_name")).toString();
            file.videoProfile = stream.value(QStringLiteral("profile")).toString();
            file.width = stream.value(QStringLiteral("width")).toInt();
            file.height = stream.value(QStringLiteral("height")).toInt();
            // ffprobe writes this count, the sample rate and the duration as JSON strings, on
            // which toInt() alone would give 0.
            file.videoFrames = stream.value(QStringLiteral("nb_read_packets")).toString().toInt();
        } else if (stream.value(QStringLiteral("codec_type")).toString() == u"audio") {
            file.audioCodec = stream.value(QStringLiteral("codec_name")).toString();
            file.sampleRate = stream.value(QStringLiteral("sample_rate")).toString().toInt();
            file.channels = stream.value(QStringLiteral("channels")).toInt();
        }
    }
    file.durationSeconds = root.value(QStringLiteral("format"))
                               .toObject()
                               .value(QStringLiteral("duration"))
                               .toString()
                               .toDouble();
    file.isReadable = !file.videoCodec.isEmpty() && file.videoFrames > 0;
    return file;
}

// What differs from an H.264 High picture of `size` with AAC stereo sound at 48 kHz, or empty.
inline QString formatMismatches(const RecordedFile &file, QSize size)
{
    // Each check adds its own part, so one failed comparison shows them all: a file ffprobe cannot
    // open also gives "0 x 0 pixels".
    QStringList differences;
    if (!file.isReadable)
        differences << QStringLiteral("no readable video");
    if (file.videoCodec != u"h264" || file.videoProfile != u"High")
        differences << QStringLiteral("video %1 %2").arg(file.videoCodec, file.videoProfile);
    if (QSize(file.width, file.height) != size)
        differences << QStringLiteral("%1 x %2 pixels").arg(file.width).arg(file.height);
    if (file.audioCodec != u"aac" || file.sampleRate != 48000 || file.channels != 2)
        differences << QStringLiteral("sound %1 %2 Hz, %3 channels")
                           .arg(file.audioCodec)
                           .arg(file.sampleRate)
                           .arg(file.channels);
    return differences.join(QStringLiteral("; "));
}

// The picture shown `seconds` into the file, as RGB; null when it cannot be decoded.
inline QImage recordedFrame(const QString &path, double seconds, int width, int height)
{
    const QByteArray rgb =
        runForOutput(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
                      QString::number(seconds), QStringLiteral("-i"), path, QStringLiteral("-frames:v"),
                      QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                      QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    // Raw video has no header, so the length is the only check on the size: 640 x 360 needs 691200
    // bytes.
    if (rgb.size() != width * height * 3)
        return {};
    // Rows are packed, hence the explicit stride: 202 pixels take 606 bytes, where QImage would
    // otherwise assume 608. The image only borrows rgb's bytes, so copy() must run before rgb is
    // destroyed.
    return QImage(reinterpret_cast<const uchar *>(rgb.constData()), width, height, width * 3,
                  QImage::Format_RGB888)
        .copy();
}

// The sound of the file from `fromSeconds` on, mixed to mono at 48 kHz.
inline std::vector<float> recordedSound(const QString &path, double fromSeconds)
{
    const QByteArray pcm = runForOutput(QStringLiteral("ffmpeg"),
                                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
                                         QString::number(fromSeconds), QStringLiteral("-i"), path,
                                         QStringLiteral("-vn"), QStringLiteral("-ac"), QStringLiteral("1"),
                                         QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-f"),
                                         QStringLiteral("f32le"), QStringLiteral("-")});
    // Four bytes a sample; a failed run gives an empty vector, which toneShare() rates 0.
    std::vector<float> samples(static_cast<std::size_t>(pcm.size()) / sizeof(float));
    std::memcpy(samples.data(), pcm.constData(), samples.size() * sizeof(float));
    return samples;
}

// The share of the sound's power at `frequency` (Goertzel), 0 to 1: about 1 for a pure tone.
inline double toneShare(const std::vector<float> &samples, double frequency, int sampleRate = 48000)
{
    if (samples.empty())
        return 0;
    // For 440 Hz at 48000 Hz this is about 1.9967.
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
    double previous = 0, beforePrevious = 0, total = 0;
    for (const float sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
        total += double(sample) * sample;
    }
    // The squared size of the signal's component at `frequency`, from the last two states alone.
    const double power =
        previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // A tone of amplitude 0.5 over 48000 samples has a power of about 12000 * 12000 = 144000000
    // and a total of 6000, so 2 * 144000000 / (48000 * 6000) = 1. Silence has total 0 and gives 0
    // instead of a division by zero.
    return total > 0 ? 2 * power / (double(samples.size()) * total) : 0;
}
