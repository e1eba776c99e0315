#pragma once

// Helpers for tests that run the built player as a user would: tools started as processes, and
// waiting on conditions that take their own time.

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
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

// The built player started with `arguments`, its output on ours; stopped when this goes away.
class RunningPlayer {
public:
    RunningPlayer() { process_.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
    ~RunningPlayer() { stop(); }
    RunningPlayer(const RunningPlayer &) = delete;
    RunningPlayer &operator=(const RunningPlayer &) = delete;

    // Starts it and waits up to 30 s for its window; false when it ended or showed none.
    bool start(const QString &executable, const QStringList &arguments)
    {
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

    // The X window id of its main window, as xdotool names it.
    const QString &windowId() const { return windowId_; }
    QProcess &process() { return process_; }

private:
    QProcess process_;
    QString windowId_;
};
