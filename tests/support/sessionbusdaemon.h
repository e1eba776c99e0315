#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

// A D-Bus session bus of a test's own: a dbus-daemon started for it and stopped with it.
class SessionBusDaemon {
public:
    SessionBusDaemon() = default;
    SessionBusDaemon(const SessionBusDaemon &) = delete;
    SessionBusDaemon &operator=(const SessionBusDaemon &) = delete;

    ~SessionBusDaemon()
    {
        if (daemon_.state() == QProcess::NotRunning)
            return;
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000))
            daemon_.kill();
    }

    // Starts the daemon; false when it did not come up within 10 s.
    bool start()
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000))
            return false;
        const QDeadlineTimer deadline(10000);
        while (!daemon_.canReadLine() && !deadline.hasExpired())
            daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        return !address_.isEmpty();
    }

    // What DBUS_SESSION_BUS_ADDRESS names for it; empty until started.
    QString address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};
