/*
 * Chooses mpv's software decoding thread count for each item from the size of its video. The
 * constructor opens a separate client handle, registers the hook and only then starts the thread
 * that answers it. For each hook, that thread reads the track list, computes the count, sets the
 * option and lets mpv continue. The destructor stops the thread before it gives up the handle both
 * of them use.
 */
#include "videodecoderthreads.h"

#include <algorithm>
#include <cstring>
#include <mpv/client.h>
#include <string>

namespace {

constexpr std::uint64_t preloadedHook = 1;
constexpr int ffmpegThreadLimit = 16;
constexpr qint64 pixelsPerThread = 960 * 540;

// The largest picture among the video streams of the item being opened; empty when none says.
QSize largestVideoStream(mpv_handle *client)
{
    mpv_node tracks{};
    // Without a track list the size stays empty, which threadCount() treats as full HD.
    if (mpv_get_property(client, "track-list", MPV_FORMAT_NODE, &tracks) < 0)
        return {};
    QSize largest;
    if (tracks.format == MPV_FORMAT_NODE_ARRAY) {
        for (int index = 0; index < tracks.u.list->num; ++index) {
            const mpv_node &track = tracks.u.list->values[index];
            if (track.format != MPV_FORMAT_NODE_MAP)
                continue;
            bool isVideo = false;
            QSize size;
            // The fields are gathered first and judged after the loop, so their order in the map
            // does not matter.
            for (int field = 0; field < track.u.list->num; ++field) {
                const char *key = track.u.list->keys[field];
                const mpv_node &value = track.u.list->values[field];
                if (std::strcmp(key, "type") == 0 && value.format == MPV_FORMAT_STRING)
                    isVideo = std::strcmp(value.u.string, "video") == 0;
                else if (std::strcmp(key, "demux-w") == 0 && value.format == MPV_FORMAT_INT64)
                    size.setWidth(static_cast<int>(value.u.int64));
                else if (std::strcmp(key, "demux-h") == 0 && value.format == MPV_FORMAT_INT64)
                    size.setHeight(static_cast<int>(value.u.int64));
            }
            // The product is taken in 64 bits to avoid overflow. A stream missing its width or
            // height still has an empty size and is skipped.
            if (isVideo && !size.isEmpty() &&
                qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height())
                largest = size;
        }
    }
    // The node's contents belong to the caller after a successful read; the result holds plain
    // numbers, so it outlives them.
    mpv_free_node_contents(&tracks);
    return largest;
}

} // namespace

VideoDecoderThreads::VideoDecoderThreads(mpv_handle *core, int processors)
    : client_(mpv_create_client(core, "decoderthreads"))
    , processors_(std::max(1, processors))
{
    if (!client_)
        return;
    // Only the hook reaches this handle's queue.
    for (int event = MPV_EVENT_SHUTDOWN; event <= MPV_EVENT_HOOK; ++event)
        mpv_request_event(client_, static_cast<mpv_event_id>(event), event == MPV_EVENT_HOOK ? 1 : 0);
    if (mpv_hook_add(client_, preloadedHook, "on_preloaded", 0) < 0)
        return;
    thread_ = std::thread(&VideoDecoderThreads::answerHooks, this);
}

VideoDecoderThreads::~VideoDecoderThreads()
{
    // The thread exists only if the handle and the hook were both made. The flag must be set
    // before the wakeup, or the loop could go back to waiting without an end.
    if (thread_.joinable()) {
        stopping_ = true;
        mpv_wakeup(client_);
        thread_.join();
    }
    // A hook still waiting for this handle goes on without it.
    if (client_)
        mpv_destroy(client_);
}

int VideoDecoderThreads::threadCount(QSize pictureSize, int processors)
{
    if (pictureSize.isEmpty())
        pictureSize = QSize(1920, 1080);
    const qint64 pixels = qint64(pictureSize.width()) * pictureSize.height();
    // Rounds up, then adds the spare thread: 1280x720 is 1.8 units, so 2 + 1 = 3; 1920x1080 is
    // exactly 4, so 5; 3840x2160 would give 17 and is cut to 16.
    const auto forPicture = static_cast<int>(
        std::min<qint64>((pixels + pixelsPerThread - 1) / pixelsPerThread + 1, ffmpegThreadLimit));
    // With 4 processors a 1080p picture gets 4 threads instead of 5; with one processor both
    // bounds are 1.
    return std::clamp(forPicture, std::min(2, processors), std::clamp(processors, 1, ffmpegThreadLimit));
}

void VideoDecoderThreads::answerHooks()
{
    while (!stopping_) {
        const mpv_event *event = mpv_wait_event(client_, -1);
        if (event->event_id == MPV_EVENT_SHUTDOWN)
            return;
        // A wakeup arrives as an event without a hook, and passing over it brings the loop back to
        // its stop check.
        if (event->event_id != MPV_EVENT_HOOK || event->reply_userdata != preloadedHook)
            continue;
        const auto *hook = static_cast<const mpv_event_hook *>(event->data);
        const std::string threads = std::to_string(threadCount(largestVideoStream(client_), processors_));
        // Read when the item's video decoder opens, right after the hook.
        mpv_set_property_string(client_, "vd-lavc-threads", threads.c_str());
        // Playback of the item is held until this call, so the option has to be set before it.
        mpv_hook_continue(client_, hook->id);
    }
}
