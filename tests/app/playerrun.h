#pragma once

// Helpers for tests that run the built player as a user would: tools started as processes, and
// waiting on conditions that take their own time.

#include "sessionbusdaemon.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

// Runs `program` and gives its standard output, trimmed; empty when it did not finish in 30 s.
inline QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline QString xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments);
}

// Polls `condition`, running the event loop in between, until it holds or `timeoutMilliseconds`
// have passed (a condition may take its own time, which counts).
template <typename Condition> bool waitUntil(Condition condition, int timeoutMilliseconds)
{
    const QDeadlineTimer deadline(timeoutMilliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

// The size of an X window, as xdotool reads it.
inline QSize windowSize(const QString &windowId)
{
    const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), windowId});
    const auto value = [&](const QString &key) {
        return QRegularExpression(key + QStringLiteral("=(\\d+)")).match(shell).captured(1).toInt();
    };
    return QSize(value(QStringLiteral("WIDTH")), value(QStringLiteral("HEIGHT")));
}

// Whether the aspect constraint the window manager reads for an X window (WM_NORMAL_HINTS, as
// xprop prints it) keeps the proportion of `size`: the player gives it a hair of room on either
// side, for window managers that round.
inline bool keepsAspectOf(const QString &windowId, QSize size)
{
    const QRegularExpressionMatch aspect =
        QRegularExpression(QStringLiteral("minimum aspect ratio: (\\d+)/(\\d+)\\s+"
                                          "program specified maximum aspect ratio: (\\d+)/(\\d+)"))
            .match(runTool(QStringLiteral("xprop"),
                           {QStringLiteral("-id"), windowId, QStringLiteral("WM_NORMAL_HINTS")}));
    if (!aspect.hasMatch() || size.isEmpty())
        return false;
    const double wanted = double(size.width()) / size.height();
    const double smallest = aspect.captured(1).toDouble() / aspect.captured(2).toDouble();
    const double largest = aspect.captured(3).toDouble() / aspect.captured(4).toDouble();
    return smallest <= wanted && wanted <= largest && largest - smallest < 1e-3;
}

// The minimum size the window manager reads for an X window (WM_NORMAL_HINTS, as xprop prints it);
// empty when there is none.
inline QSize minimumSizeHint(const QString &windowId)
{
    const QRegularExpressionMatch minimum =
        QRegularExpression(QStringLiteral("minimum size: (\\d+) by (\\d+)"))
            .match(runTool(QStringLiteral("xprop"),
                           {QStringLiteral("-id"), windowId, QStringLiteral("WM_NORMAL_HINTS")}));
    return minimum.hasMatch() ? QSize(minimum.captured(1).toInt(), minimum.captured(2).toInt()) : QSize();
}

// What an X window shows now.
inline QImage grabWindow(const QString &windowId)
{
    return QGuiApplication::primaryScreen()->grabWindow(windowId.toULongLong()).toImage();
}

// Where an X window's content is on the screen, as xwininfo reads it.
inline QRect windowScreenRect(const QString &windowId)
{
    const QString info = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId});
    const auto value = [&](const QString &key) {
        return QRegularExpression(key + QStringLiteral(":\\s+(-?\\d+)")).match(info).captured(1).toInt();
    };
    return QRect(value(QStringLiteral("Absolute upper-left X")),
                 value(QStringLiteral("Absolute upper-left Y")), value(QStringLiteral("Width")),
                 value(QStringLiteral("Height")));
}

// What an X window shows, taken from the screen: under a window manager the window is a child of
// its frame, and only the screen holds what it shows.
inline QImage grabFromScreen(const QString &windowId)
{
    const QRect rect = windowScreenRect(windowId);
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage();
}

// Waits until what an X window shows stays the same for 0.3 s (a slide or a resize has ended).
inline bool waitUntilWindowSettles(const QString &windowId)
{
    return waitUntil(
        [&] {
            const QImage first = grabWindow(windowId);
            QTest::qWait(300);
            return grabWindow(windowId) == first;
        },
        5000);
}

// Waits until an X window's size stays the same for 0.4 s (while its picture may go on moving);
// `size` gets that size.
inline bool waitUntilSizeSettles(const QString &windowId, QSize *size)
{
    return waitUntil(
        [&] {
            *size = windowSize(windowId);
            QTest::qWait(400);
            return windowSize(windowId) == *size;
        },
        5000);
}

// A 30 s test pattern of `size` with a tone, made with ffmpeg at `path`.
inline bool makeClip(const QString &path, QSize size)
{
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"),
         QStringLiteral("error"),
         QStringLiteral("-y"),
         QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=30").arg(size.width()).arg(size.height()),
         QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("sine=frequency=440:duration=30"),
         QStringLiteral("-c:v"),
         QStringLiteral("libx264"),
         QStringLiteral("-preset"),
         QStringLiteral("ultrafast"),
         QStringLiteral("-pix_fmt"),
         QStringLiteral("yuv420p"),
         QStringLiteral("-c:a"),
         QStringLiteral("aac"),
         QStringLiteral("-shortest"),
         path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

inline xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

// What a window manager sends when the user closes a window (ICCCM WM_DELETE_WINDOW).
inline void askWindowToClose(const QString &windowId)
{
    xcb_connection_t *connection =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(windowId.toULong());
    event.type = internAtom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = internAtom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}

// The built player started with `arguments`, its output on ours; stopped when this goes away.
class RunningPlayer {
public:
    RunningPlayer() { process_.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
    ~RunningPlayer() { stop(); }
    RunningPlayer(const RunningPlayer &) = delete;
    RunningPlayer &operator=(const RunningPlayer &) = delete;

    // Starts it and waits up to 30 s for its window; false when it ended or showed none. Its session
    // bus is the one at `busAddress`, or without one a bus of its own: players of tests that run side
    // by side never meet there (a second one would hand its file to the first and end).
    //
    // What the player remembers (settings, library, cache) lives in a folder of this player's own,
    // so no test starts with what another one left, unless useStateFolder() names one.
    bool start(const QString &executable, const QStringList &arguments, const QString &busAddress = {})
    {
        if (busAddress.isEmpty() && !ownBus_.start())
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString state = stateFolder_.isEmpty() ? ownState_.path() : stateFolder_;
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), state + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), state + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), state + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           busAddress.isEmpty() ? ownBus_.address() : busAddress);
        process_.setProcessEnvironment(environment);
        process_.start(executable, arguments);
        if (!process_.waitForStarted())
            return false;
        const QString pid = QString::number(process_.processId());
        waitUntil(
            [&] {
                windowId_ = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--pid"), pid})
                                .section(u'\n', 0, 0);
                return !windowId_.isEmpty() || process_.state() == QProcess::NotRunning;
            },
            30000);
        return !windowId_.isEmpty() && process_.state() == QProcess::Running;
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }

    // The folder the next start() keeps the player's state in (XDG_CONFIG_HOME, XDG_DATA_HOME and
    // XDG_CACHE_HOME under it), so that two runs share it.
    void useStateFolder(const QString &folder) { stateFolder_ = folder; }

    // The X window id of its main window, as xdotool names it.
    const QString &windowId() const { return windowId_; }
    QProcess &process() { return process_; }
    QString windowTitle() const { return xdotool({QStringLiteral("getwindowname"), windowId_}); }
    // The picture changes within 0.6 s (a test pattern moves while it plays).
    bool pictureMoves() const
    {
        const QImage before = grabWindow(windowId_);
        QTest::qWait(600);
        return grabWindow(windowId_) != before;
    }

private:
    SessionBusDaemon ownBus_;
    QTemporaryDir ownState_;
    QString stateFolder_;
    QProcess process_;
    QString windowId_;
};
