#pragma once

#include "logoloader.h"
#include "playernotifications.h"
#include "playerrecordingcontroller.h"
#include "playersurfaceregistry.h"
#include "renderedframecaptureservice.h"
#include "youtubeplayerregistry.h"

// The process-wide objects of one run, made once here in the order they depend on one another and
// destroyed in the reverse order:
//   1. the notifications from the video views and the mouse monitor to the main window;
//   2. the registry of the view that shows the picture (installed as PlayerSurfaceRegistry::shared(),
//      where the views enter themselves);
//   3. the registry of the web player's view (installed as YouTubePlayerRegistry::shared(); the
//      player model is handed it);
//   4. the capture of the player's own rendering and the system's sound;
//   5. the recorder, working with that capture and reading the surface registry;
//   6. the loader of the channel rows' logos (installed as LogoLoader::shared()), on the shared
//      network access manager, with its cache on disk.
// main() hands each to whoever needs it: the player model, the window (and through its QML the
// views and the view model), the keyboard and mouse monitors.
//
// Main thread only. Made after the application object; outlives the player model and the window's
// QML engine, which hold on to these objects.
class ApplicationServices {
public:
    ApplicationServices();
    ~ApplicationServices();
    ApplicationServices(const ApplicationServices &) = delete;
    ApplicationServices &operator=(const ApplicationServices &) = delete;

    PlayerNotifications &notifications() { return notifications_; }
    PlayerSurfaceRegistry &surfaces() { return surfaces_; }
    YouTubePlayerRegistry &webPlayer() { return webPlayer_; }
    PlayerRecordingController &recorder() { return recorder_; }

private:
    // In the order of construction; C++ destroys them in the reverse one.
    PlayerNotifications notifications_;
    PlayerSurfaceRegistry surfaces_;
    YouTubePlayerRegistry webPlayer_;
    RenderedFrameCaptureService capture_;
    PlayerRecordingController recorder_;
    LogoLoader logos_;
};
