#pragma once

// Helpers for tests that run the built player as a user would: tools started as processes, and
// waiting on conditions that take their own time.

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QSize>
#include <QStringList>
#include <QTest>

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

// What an X window shows now.
inline QImage grabWindow(const QString &windowId)
{
    return QGuiApplication::primaryScreen()->grabWindow(windowId.toULongLong()).toImage();
}

// Starts the built player `executable` in `player` with `environment` and waits until its window is
// shown with nothing opened yet. Gives the window's id, or empty when that did not happen in time.
inline QString startPlayer(QProcess &player, const QString &executable,
                           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    player.setProcessEnvironment(environment);
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(executable, {});
    if (!player.waitForStarted())
        return {};
    const QString pid = QString::number(player.processId());
    QString windowId;
    const bool shown = waitUntil(
        [&] {
            windowId = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--pid"), pid})
                           .section(u'\n', 0, 0);
            return !windowId.isEmpty();
        },
        20000);
    if (!shown || !waitUntil(
                      [&] {
                          return xdotool({QStringLiteral("getwindowname"), windowId}) ==
                                 QLatin1String("No Media Selected");
                      },
                      10000))
        return {};
    return windowId;
}

// Ends a player started by startPlayer(), killing it when it does not quit in 5 s.
inline void stopPlayer(QProcess &player)
{
    if (player.state() != QProcess::NotRunning) {
        player.terminate();
        if (!player.waitForFinished(5000))
            player.kill();
    }
}
