#pragma once

// Capture samples made up by tests: pictures split into two colours and blocks of a pure tone.

#include "captureservice.h"

#include <QColor>
#include <QDir>
#include <QProcess>
#include <QSize>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

// A BGRA picture whose left half is `left` and right half `right`, stamped `at`.
inline CaptureSample splitPicture(QSize size, QColor left, QColor right, std::chrono::nanoseconds at)
{
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(
        static_cast<std::size_t>(size.width() * size.height() * 4));
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QColor &colour = x < size.width() / 2 ? left : right;
            std::uint8_t *pixel = pixels->data() + (static_cast<std::size_t>(y) * size.width() + x) * 4;
            pixel[0] = static_cast<std::uint8_t>(colour.blue());
            pixel[1] = static_cast<std::uint8_t>(colour.green());
            pixel[2] = static_cast<std::uint8_t>(colour.red());
            pixel[3] = 255;
        }
    }
    CaptureSample sample;
    sample.type = CaptureOutputType::screen;
    sample.presentationTime = at;
    sample.data = std::move(pixels);
    sample.width = size.width();
    sample.height = size.height();
    sample.bytesPerLine = size.width() * 4;
    return sample;
}

// A picture of noise that differs in every `frame`: it does not compress, so it fills a disk fast.
inline CaptureSample noisePicture(QSize size, int frame, std::chrono::nanoseconds at)
{
    CaptureSample picture = splitPicture(size, Qt::black, Qt::black, at);
    auto noisy = std::make_shared<std::vector<std::uint8_t>>(picture.data->size());
    for (std::size_t i = 0; i < noisy->size(); ++i)
        (*noisy)[i] =
            static_cast<std::uint8_t>((i * 2654435761u + static_cast<std::size_t>(frame) * 40503u) >> 13);
    picture.data = std::move(noisy);
    return picture;
}

// Mounts a file system of `size` (as "1m") at `folder` for the guard's lifetime; false when this
// machine does not allow it.
inline bool mountSmallDisk(const QString &folder, const QString &size)
{
    return QDir().mkpath(folder) &&
           QProcess::execute(QStringLiteral("mount"),
                             {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                              QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder}) == 0;
}

inline void unmountSmallDisk(const QString &folder)
{
    QProcess::execute(QStringLiteral("umount"), {folder});
}

// A 20 ms block of a stereo tone at `frequency`, stamped at its arrival `at` (its end); `firstFrame`
// keeps the phase continuous from block to block.
inline CaptureSample toneBlock(double frequency, std::chrono::nanoseconds at, std::int64_t firstFrame)
{
    constexpr int frames = 960;
    auto data = std::make_shared<std::vector<std::uint8_t>>(frames * 2 * sizeof(float));
    auto *samples = reinterpret_cast<float *>(data->data());
    for (int i = 0; i < frames; ++i) {
        const float value =
            0.5f *
            static_cast<float>(std::sin(2 * std::numbers::pi * frequency * double(firstFrame + i) / 48000));
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    CaptureSample sample;
    sample.type = CaptureOutputType::audio;
    sample.presentationTime = at;
    sample.data = std::move(data);
    sample.frameCount = frames;
    sample.channelCount = 2;
    sample.sampleRate = 48000;
    return sample;
}
