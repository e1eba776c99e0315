#pragma once

// The media controls of a running player (RunningPlayer) as a client on the test's bus reads them,
// and the desktop entry they point to.

#include "playerrun.h"
#include "privatebus.h"

#include <QFile>

inline const QString mprisService = QStringLiteral("org.mpris.MediaPlayer2.tavrin");
inline const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
inline const QString mprisPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
inline const QString mprisRoot = QStringLiteral("org.mpris.MediaPlayer2");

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
