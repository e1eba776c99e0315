// How long the player takes from launch to its window and to the first picture of a local file, side
// by side with mpv (OpenGL in software) in one run, five launches each, under the X display of the
// environment (an Xvfb without a window manager: `xvfb-run -a tavrin-start-bench`).
//
// The file is one solid magenta colour, a colour that neither program shows before the picture, so
// "first picture" is the first grab of the mapped window in which a quarter of the sampled pixels are
// magenta. "Window mapped" is the MapNotify of the program's first top-level window. Both are measured
// from just before the program is started.

#include "referencempv.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char **environ;

namespace {

constexpr int runsPerProgram = 5;
constexpr qint64 timeoutMilliseconds = 20000;

struct StartTimes {
    double mappedSeconds = 0;
    double pictureSeconds = 0;
};

template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> XcbReply<T> reply(T *value)
{
    return XcbReply<T>(value, &std::free);
}

// Whether a quarter of a grid of pixels of `window` are magenta.
bool showsPicture(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window)
{
    const auto geometry =
        reply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry || geometry->width < 8 || geometry->height < 8)
        return false;
    const auto place = reply(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr));
    if (!place)
        return false;
    const auto image =
        reply(xcb_get_image_reply(connection,
                                  xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, place->dst_x,
                                                place->dst_y, geometry->width, geometry->height, ~0U),
                                  nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < geometry->width * geometry->height * 4)
        return false;
    const uint8_t *pixels = xcb_get_image_data(image.get());
    int sampled = 0;
    int magenta = 0;
    for (int y = 4; y < geometry->height; y += 8) {
        for (int x = 4; x < geometry->width; x += 8) {
            const uint8_t *pixel = pixels + (static_cast<ptrdiff_t>(y) * geometry->width + x) * 4;
            // Blue, green, red, unused.
            ++sampled;
            if (pixel[2] > 190 && pixel[1] < 70 && pixel[0] > 190)
                ++magenta;
        }
    }
    return magenta * 4 >= sampled;
}

// Starts `arguments` with `environment` and waits for its first window and its first picture; nothing
// when it shows neither within the time limit.
std::optional<StartTimes> timeStart(xcb_connection_t *connection, xcb_window_t root,
                                    const std::vector<QByteArray> &arguments,
                                    const std::vector<QByteArray> &environment)
{
    // Drops what earlier runs left in the queue.
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
        std::free(event);

    std::vector<QByteArray> argumentTexts = arguments;
    std::vector<char *> argumentPointers = nullTerminated(argumentTexts);
    std::vector<QByteArray> environmentTexts = environment;
    std::vector<char *> environmentPointers = nullTerminated(environmentTexts);

    QElapsedTimer clock;
    clock.start();
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&child, argumentPointers[0], &actions, nullptr, argumentPointers.data(),
                                    environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "%s could not start\n", arguments[0].constData());
        return std::nullopt;
    }

    StartTimes times;
    xcb_window_t window = XCB_NONE;
    bool pictureSeen = false;
    while (!pictureSeen && clock.elapsed() < timeoutMilliseconds) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && window == XCB_NONE) {
                const auto *mapped = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!mapped->override_redirect) {
                    window = mapped->window;
                    times.mappedSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
                }
            }
            std::free(event);
        }
        if (window != XCB_NONE && showsPicture(connection, root, window)) {
            times.pictureSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            pictureSeen = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        int status = 0;
        if (!pictureSeen && waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "%s ended before its first picture\n", arguments[0].constData());
            return std::nullopt;
        }
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    if (!pictureSeen) {
        std::fprintf(stderr, "%s showed no picture within %lld s\n", arguments[0].constData(),
                     static_cast<long long>(timeoutMilliseconds / 1000));
        return std::nullopt;
    }
    return times;
}

void printFigures(const char *program, const char *what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("%-22s %-16s median %.3f s   min %.3f s   max %.3f s\n", program, what,
                values[values.size() / 2], values.front(), values.back());
}

} // namespace

// `tavrin-start-bench [PLAYER]`: PLAYER is another build of the player to time (the one built with this
// bench when none is given).
int main(int argc, char *argv[])
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X display (run it under xvfb-run)\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; index < screenNumber; ++index)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    QTemporaryDir home;
    const QString video = home.filePath(QStringLiteral("magenta.mp4"));
    const int made = QProcess::execute(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"), QStringLiteral("color=c=magenta:s=640x360:r=30:d=30"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
         QStringLiteral("-y"), video});
    if (made != 0) {
        std::fprintf(stderr, "ffmpeg could not make the test file\n");
        return 1;
    }

    // A private home, and no session bus: a player already running on the desktop must not take the
    // file over, and the runs start alike.
    std::vector<QByteArray> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const QByteArray text(*entry);
        if (!text.startsWith("HOME=") && !text.startsWith("XDG_") &&
            !text.startsWith("DBUS_SESSION_BUS_ADDRESS="))
            environment.push_back(text);
    }
    const QByteArray homePath = QFile::encodeName(home.path());
    environment.push_back("HOME=" + homePath);
    environment.push_back("XDG_CONFIG_HOME=" + homePath + "/config");
    environment.push_back("XDG_STATE_HOME=" + homePath + "/state");
    environment.push_back("XDG_DATA_HOME=" + homePath + "/data");
    environment.push_back("XDG_CACHE_HOME=" + homePath + "/cache");
    environment.push_back("XDG_RUNTIME_DIR=" + homePath + "/runtime");
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + homePath + "/no-bus");
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QByteArray videoPath = QFile::encodeName(video);
    const std::vector<QByteArray> player = {
        argc > 1 ? QByteArray(argv[1]) : QByteArray(TAVRIN_PLAYER_EXECUTABLE), videoPath};
    const std::vector<QByteArray> mpv = {"mpv",          "--no-config",    "--vo=gpu",
                                         "--gpu-sw=yes", "--hwdec=no",     "--ao=null",
                                         "--no-osc",     "--really-quiet", videoPath};

    // One launch of each first, unmeasured, so both find the libraries in the page cache; then the
    // two alternate, so whatever else the machine does falls on both alike.
    if (!timeStart(connection, root, player, environment) || !timeStart(connection, root, mpv, environment))
        return 1;
    std::vector<double> playerMapped, playerPicture, mpvMapped, mpvPicture;
    for (int run = 0; run < runsPerProgram; ++run) {
        const std::optional<StartTimes> ours = timeStart(connection, root, player, environment);
        const std::optional<StartTimes> reference = timeStart(connection, root, mpv, environment);
        if (!ours || !reference)
            return 1;
        playerMapped.push_back(ours->mappedSeconds);
        playerPicture.push_back(ours->pictureSeconds);
        mpvMapped.push_back(reference->mappedSeconds);
        mpvPicture.push_back(reference->pictureSeconds);
    }
    std::printf("Launch to window mapped and to first picture of a local 640x360 file, %d launches each:\n",
                runsPerProgram);
    printFigures("tavrin-media-player", "window mapped", playerMapped);
    printFigures("tavrin-media-player", "first picture", playerPicture);
    printFigures("mpv --vo=gpu sw", "window mapped", mpvMapped);
    printFigures("mpv --vo=gpu sw", "first picture", mpvPicture);
    std::sort(playerPicture.begin(), playerPicture.end());
    std::sort(mpvPicture.begin(), mpvPicture.end());
    std::printf("first picture, player / mpv (medians): x%.2f\n",
                playerPicture[playerPicture.size() / 2] / mpvPicture[mpvPicture.size() / 2]);
    xcb_disconnect(connection);
    return 0;
}
