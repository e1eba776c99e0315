#include "applicationshell.h"
#include "mprisservice.h"
#include "mpvplayerengine.h"
#include "playermodel.h"
#include "screensaverinhibitor.h"
#include "singleinstance.h"
#include "windowrequests.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QQmlApplicationEngine>

#include <cstdio>

int main(int argc, char *argv[])
{
    prepareGraphics();
    // A widgets application, so the file chooser is the desktop's own dialog.
    QApplication app(argc, argv);
    configureApplication();

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const std::optional<QUrl> launchURL = launchURLFromArguments(arguments, QDir::currentPath());

    // One player per desktop session: when one runs already, it takes this launch's file.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    SingleInstance instance(bus);
    if (instance.start(launchURL) == SingleInstance::Role::handedOver)
        return 0;

    QString engineError;
    std::unique_ptr<MpvPlayerEngine> player = MpvPlayerEngine::create({}, &engineError);
    if (!player) {
        std::fprintf(stderr, "tavrin-media-player: the media engine could not start: %s\n",
                     qPrintable(engineError));
        return 1;
    }
    // The model outlives the window (the picture draws the model's player until the window is gone).
    PlayerModel model(std::move(player));

    WindowRequests requests;
    QQmlApplicationEngine engine;
    if (!openMainWindow(engine, &model, &requests))
        return 1;
    QObject::connect(&instance, &SingleInstance::openRequested, &requests, &WindowRequests::open);
    QObject::connect(&instance, &SingleInstance::activateRequested, &requests,
                     [&requests](const QString &token) {
                         // Qt's Wayland window hands this token to the compositor with its next activation
                         // request.
                         if (!token.isEmpty())
                             qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
                         requests.raise();
                     });

    // The desktop's media controls and the screen kept awake; both stay silent without a bus.
    MprisService mpris(&model, bus);
    QObject::connect(&mpris, &MprisService::openRequested, &requests, &WindowRequests::open);
    QObject::connect(&mpris, &MprisService::raiseRequested, &requests, &WindowRequests::raise);
    QObject::connect(&mpris, &MprisService::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    ScreenSaverInhibitor inhibitor(&model, bus);

    if (launchURL)
        requests.open(*launchURL);
    return QApplication::exec();
}
