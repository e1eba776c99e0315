#pragma once

#include "pacedcapturestream.h"

// The capture service on X11 with PulseAudio (or PipeWire's PulseAudio server).
//
// Windows come from the window manager's client list and the top-level windows of the screen,
// displays from RandR monitors (the whole screen when RandR has none). A stream captures the
// picture of one window from the window itself, through Composite (its off-screen pixmap) and
// MIT-SHM: windows above it, menus and tooltips of other programs, and the pointer are never in
// the picture. Frames are taken on a thread of the stream at most every minimum frame interval and
// delivered at the captured pixel size. The sound is the monitor of the default sink, 48 kHz stereo
// float, our own sound included, read on a thread of its own and stamped when it arrives.
//
// Capture is granted when an X11 display with Composite and MIT-SHM answers; a Wayland session
// without X is not granted. Frames are given in points of Qt's device pixel ratio.
//
// Main thread only; its streams' threads are their own. The program records through
// RenderedFrameCaptureService; this is the recording benchmark's yardstick for what a capture costs.
class XcbCaptureService final : public PacedCaptureService {
public:
    XcbCaptureService();
    ~XcbCaptureService() override;

    CaptureAccess preflightAccess() override;
    CaptureAccess requestAccess() override;
    void shareableContent(std::function<void(std::variant<ShareableContent, QString>)> completion) override;
    std::unique_ptr<CaptureStream> createStream(const CaptureFilter &filter,
                                                const CaptureStreamConfiguration &configuration,
                                                CaptureStreamDelegate *delegate) override;
};
