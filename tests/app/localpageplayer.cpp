// Linked with the player's own main() into the player the web player's tests run: its page origin
// and IFrame API script address point at the stand-in that the test serves on 127.0.0.1, given as
// TAVRIN_TEST_PLAYER_PAGE_ORIGIN ("http://127.0.0.1:PORT"; the script is at "/iframe_api"). Without
// it the player does not start, so it can never reach the real service.

#include "youtubeplayerview.h"

#include <cstdio>
#include <cstdlib>

namespace {

const bool pointedAtTheStandIn = [] {
    const QString origin = qEnvironmentVariable("TAVRIN_TEST_PLAYER_PAGE_ORIGIN");
    if (!origin.startsWith(QLatin1String("http://127.0.0.1:"))) {
        std::fputs("TAVRIN_TEST_PLAYER_PAGE_ORIGIN must be http://127.0.0.1:PORT\n", stderr);
        std::exit(2);
    }
    YouTubePlayerView::setPageSettings({origin, origin + QLatin1String("/iframe_api")});
    return true;
}();

} // namespace
