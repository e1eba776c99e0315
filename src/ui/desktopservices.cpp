/*
 * Hands two requests to the running desktop. Settings open in the first known settings program
 * found on the executable path; a file goes to the file manager over D-Bus, with its folder as the
 * fallback. Callers share one instance, created by the first call to system().
 */
#include "desktopservices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

DesktopServices::~DesktopServices() = default;

namespace {

class SystemDesktopServices final : public DesktopServices {
public:
    void openScreenRecordingSettings() override
    {
        // GNOME has a privacy page (screen sharing and recording); KDE's settings open at their start.
        // Fixed programs with fixed arguments; nothing from outside reaches the command.
        if (const QString gnome = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
            !gnome.isEmpty()) {
            QProcess::startDetached(gnome, {QStringLiteral("privacy")});
            return;
        }
        if (const QString kde = QStandardPaths::findExecutable(QStringLiteral("systemsettings"));
            !kde.isEmpty())
            QProcess::startDetached(kde, {});
    }

    void revealFile(const QUrl &file) override
    {
        if (!file.isLocalFile())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes an array of URIs, so the single file travels percent-encoded in a
        // one-element list.
        call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
        // Blocks the caller for at most 3000 ms. An error, a timeout or an unreachable bus gives
        // no ReplyMessage, so control falls through to opening the folder.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
    }
};

} // namespace

DesktopServices &DesktopServices::system()
{
    static SystemDesktopServices services;
    return services;
}
