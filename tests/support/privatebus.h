#pragma once

// A D-Bus session bus of the test's own and the client side of calls made on it. Names a test
// registers there meet nothing else of the run, and the test's own services (stand-ins for the
// desktop's) answer in the same process: every wait here runs the event loop.

#include "sessionbusdaemon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTest>

class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    ~PrivateBus()
    {
        for (const QString &name : connections_)
            QDBusConnection::disconnectFromBus(name);
    }

    // Starts the daemon; false when it did not come up.
    bool start() { return daemon_.start(); }
    QString address() const { return daemon_.address(); }

    // A new connection of its own to this bus (one per party: player, client, stand-in service).
    QDBusConnection connect(const QString &name)
    {
        const QString unique = name + QString::number(connections_.size());
        connections_.append(unique);
        return QDBusConnection::connectToBus(daemon_.address(), unique);
    }

private:
    SessionBusDaemon daemon_;
    QStringList connections_;
};

// Sends `call` and waits for its answer while the event loop runs (a blocking call would stop the
// services of this process from answering).
inline QDBusMessage callAndWait(QDBusConnection &connection, const QDBusMessage &call,
                                int timeoutMilliseconds = 10000)
{
    QDBusPendingCall pending = connection.asyncCall(call, timeoutMilliseconds);
    const QDeadlineTimer deadline(timeoutMilliseconds + 1000);
    while (!pending.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    pending.waitForFinished();
    return pending.reply();
}

inline QDBusMessage callMethod(QDBusConnection &connection, const QString &service, const QString &path,
                               const QString &interface, const QString &method,
                               const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return callAndWait(connection, call);
}

// A property read through org.freedesktop.DBus.Properties; invalid when the call failed. Structured
// values (a{sv}) come back as QDBusArgument, for qdbus_cast.
inline QVariant readProperty(QDBusConnection &connection, const QString &service, const QString &path,
                             const QString &interface, const QString &name)
{
    const QDBusMessage reply =
        callMethod(connection, service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                   QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

inline QDBusMessage writeProperty(QDBusConnection &connection, const QString &service, const QString &path,
                                  const QString &interface, const QString &name, const QVariant &value)
{
    return callMethod(connection, service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                      QStringLiteral("Set"), {interface, name, QVariant::fromValue(QDBusVariant(value))});
}
