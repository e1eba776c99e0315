#pragma once

#include <QSize>

#include <atomic>
#include <thread>

struct mpv_handle;

// Keeps the number of threads that decode video in software to what the picture's size needs.
//
// FFmpeg decodes H.264, HEVC and most other codecs on frame threads: each thread works on a picture
// of its own, with its own copy of the decoder's state, so every thread holds a frame and its tables
// (about 3 MB at 720p, 7 MB at 1080p). mpv's default is one thread per processor plus one, up to 16,
// which on a 16-core machine keeps some 100 MB for a 1080p file whose decoding a few threads finish
// many times faster than it plays. Before each item's decoders open (mpv's "on_preloaded" hook, when
// the container's streams are known), this sets `vd-lavc-threads` to threadCount() of the largest
// video stream.
//
// Threads: a thread of its own answers the hook on a client handle of its own, so the player core
// never waits for the main thread. Construct and destroy on one thread; destroy before the core is
// terminated (mpv_terminate_destroy waits for every client handle).
//
// Failure: when the client handle or the hook cannot be made, mpv keeps its own default, which only
// costs memory; nothing is reported.
class VideoDecoderThreads {
public:
    // `core` is an initialised mpv core; `processors` the processors this process may run on.
    VideoDecoderThreads(mpv_handle *core, int processors);
    ~VideoDecoderThreads();
    VideoDecoderThreads(const VideoDecoderThreads &) = delete;
    VideoDecoderThreads &operator=(const VideoDecoderThreads &) = delete;

    // One thread for each 960x540 of the picture's pixels and one more, so that a thread is always
    // ready for the next frame; at least 2 (one when there is one processor), at most `processors` and
    // 16 (FFmpeg's limit). An unknown (empty) size counts as 1920x1080.
    static int threadCount(QSize pictureSize, int processors);

private:
    void answerHooks();

    mpv_handle *client_ = nullptr;
    int processors_ = 1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
