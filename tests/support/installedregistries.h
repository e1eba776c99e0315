#pragma once

#include "playersurfaceregistry.h"
#include "youtubeplayerregistry.h"

// The two registries the views enter themselves in, installed as shared() for as long as this lives,
// as the application shell installs the program's. For tests that show player or web player views.
struct InstalledRegistries {
    PlayerSurfaceRegistry surfaces;
    YouTubePlayerRegistry webPlayer;

    InstalledRegistries()
    {
        surfaces.install();
        webPlayer.install();
    }
};
