#pragma once

#include <QImage>

#include <cstdint>

struct mpv_handle;

// The frame source of one loaded item: copies of the picture as 32-bit BGRX images (QImage::Format_RGB32
// reads them as they are), for analysis such as face tracking.
//
// Main thread only. The output does not own the core; its owner drops it before the core goes away.
// A copy costs a full frame read-back (about 15–20 ms at 720p), so take one only when needed, never per
// displayed frame.
class PlayerFrameOutput {
public:
    // An output attached to the item `itemId` of `handle`; itemId 0 makes an unattached output that
    // never delivers a frame.
    PlayerFrameOutput(mpv_handle *handle, std::uint64_t itemId);

    std::uint64_t itemId() const { return itemId_; }
    bool isAttached() const { return handle_ && itemId_ != 0; }

    // Whether the item's time moved since the last copy, that is whether a copy would show a picture
    // not yet seen.
    bool hasNewFrame(double itemTimeSeconds) const;
    // The picture now shown; a null image when none is available (no video, an item still loading).
    QImage copyFrame(double itemTimeSeconds);

private:
    mpv_handle *handle_ = nullptr;
    std::uint64_t itemId_ = 0;
    double lastCopyTimeSeconds_ = -1;
    bool hasCopied_ = false;
};
