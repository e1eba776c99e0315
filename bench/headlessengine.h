#pragma once

#include "mpvplayerengine.h"

#include <cstdio>
#include <memory>

// The product's engine without a window or a sound device, as the benchmarks that play through the
// player model use it; on failure nothing, with mpv's reason on standard error.
inline std::unique_ptr<MpvPlayerEngine> createHeadlessEngine()
{
    QString error;
    std::unique_ptr<MpvPlayerEngine> engine =
        MpvPlayerEngine::create({MpvPlayerEngine::VideoOutput::none, MpvPlayerEngine::AudioOutput::none,
                                 MpvPlayerEngine::HardwareDecoding::none, QString()},
                                &error);
    if (!engine) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
    }
    return engine;
}
