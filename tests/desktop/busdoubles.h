#pragma once

// The desktop's side of the bus, as the tests play it: a stand-in screensaver, and a listener for
// what the player's media controls announce.

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

// org.freedesktop.ScreenSaver as desktops serve it: cookies for Inhibit, taken back by UnInhibit.
class StandInScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QSet<uint> held;
    int inhibits = 0;
    QStringList applications;

public slots:
    uint Inhibit(const QString &application, const QString &)
    {
        applications.append(application);
        held.insert(uint(++inhibits));
        return uint(inhibits);
    }
    void UnInhibit(uint cookie) { held.remove(cookie); }
};

// PropertiesChanged of the Player interface and Seeked, as any MPRIS client receives them.
class MprisListener : public QObject {
    Q_OBJECT

public:
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;

    // The last announced value of `name`; invalid when it was never announced.
    QVariant last(const QString &name) const
    {
        for (auto it = changes.crbegin(); it != changes.crend(); ++it) {
            if (it->contains(name))
                return it->value(name);
        }
        return {};
    }

public slots:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player"))
            changes.append(changed);
    }
    void seeked(qlonglong position) { seeks.append(position); }
};

// An a{sv} as it arrives in a variant.
inline QVariantMap asMap(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

inline QString trackId(const QVariantMap &metadata)
{
    return metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
}
