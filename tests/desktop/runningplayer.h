#pragma once

// The built or installed player as a process on the test's display, on a bus the test chooses, and
// the media controls it shows there.

#include "playerrun.h"
#include "privatebus.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

inline const QString mprisService = QStringLiteral("org.mpris.MediaPlayer2.tavrin");
inline const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString mprisPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
inline const QString mprisRoot = QStringLiteral("org.mpris.MediaPlayer2");

class RunningPlayer {
public:
    RunningPlayer() { process_.setProcessChannelMode(QProcess::SeparateChannels); }
    RunningPlayer(const RunningPlayer &) = delete;
    RunningPlayer &operator=(const RunningPlayer &) = delete;
    ~RunningPlayer() { end(); }

    // Starts `executable` with `arguments` on the session bus at `busAddress`, and waits for its
    // window. False when it ended first or showed none within 30 s.
    bool start(const QString &executable, const QStringList &arguments, const QString &busAddress)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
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

    void end()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }

    QProcess &process() { return process_; }
    const QString &windowId() const { return windowId_; }
    QString windowTitle() const { return xdotool({QStringLiteral("getwindowname"), windowId_}); }
    // The picture changes within 0.6 s (the test pattern moves while it plays).
    bool pictureMoves() const
    {
        const QImage before = grabWindow(windowId_);
        QTest::qWait(600);
        return grabWindow(windowId_) != before;
    }

private:
    QProcess process_;
    QString windowId_;
};

// The player's media controls as a client reads them.
class MprisClient {
public:
    explicit MprisClient(QDBusConnection connection)
        : connection_(std::move(connection))
    {
    }

    QVariant player(const QString &name)
    {
        return readProperty(connection_, mprisService, mprisPath, mprisPlayer, name);
    }
    QVariant root(const QString &name)
    {
        return readProperty(connection_, mprisService, mprisPath, mprisRoot, name);
    }
    QDBusMessage command(const QString &method, const QVariantList &arguments = {})
    {
        return callMethod(connection_, mprisService, mprisPath, mprisPlayer, method, arguments);
    }
    QDBusConnection &connection() { return connection_; }

private:
    QDBusConnection connection_;
};

// The value of `key` in the [Desktop Entry] group of a desktop file; empty when it has none. (Qt's INI
// reading takes ';', the entries' list separator, for the start of a comment.)
inline QString desktopEntryValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.section(u'=', 0, 0).trimmed() == key)
            return line.section(u'=', 1).trimmed();
    }
    return {};
}
