#pragma once

#include "pacedcapturestream.h"

// The capture service that records the player's own rendering, with the system's sound from
// PulseAudio (or PipeWire's PulseAudio server). It works the same on X11 and on Wayland.
//
// Windows are the program's own visible Qt Quick windows (their ids are the service's, see
// windowID()), displays the screens Qt knows. A stream reads the player area back from each frame
// the window renders (WindowFrameReadback) and delivers the newest frame every minimum frame
// interval, the last one again where the window rendered none; frames come at the window's pixel
// size of the area. Only what the window draws is in the picture: other windows, the program's
// menus (windows of their own) and the pointer never are. The sound is the monitor of the default
// sink, 48 kHz stereo float, our own sound included, read on a thread of its own and stamped when it
// arrives.
//
// Capture is granted when the windows draw through OpenGL (the player's scene graph always does).
//
// Main thread only; its streams' delivery threads are their own. The application shell makes the
// program's one and hands it to the recorder.
class RenderedFrameCaptureService final : public PacedCaptureService {
public:
    RenderedFrameCaptureService();
    ~RenderedFrameCaptureService() override;

    CaptureAccess preflightAccess() override;
    CaptureAccess requestAccess() override;
    void shareableContent(std::function<void(std::variant<ShareableContent, QString>)> completion) override;
    std::unique_ptr<CaptureStream> createStream(const CaptureFilter &filter,
                                                const CaptureStreamConfiguration &configuration,
                                                CaptureStreamDelegate *delegate) override;
    std::uint32_t windowID(QWindow &window) override;
};
