#include "applicationservices.h"
#include "applicationshell.h"
#include "commandline.h"
#include "mprisservice.h"
#include "mpvplayerengine.h"
#include "playerlibrary.h"
#include "playermodel.h"
#include "preparedrendercontext.h"
#include "screensaverinhibitor.h"
#include "singleinstance.h"
#include "sourcerouter.h"
#include "terminaloutput.h"
#include "terminationsignals.h"
#include "webplayerenvironment.h"
#include "windowrequests.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    // --help, --version and a mistyped option are answered on the terminal, before any window.
    QStringList commandLine;
    for (int index = 1; index < argc; ++index)
        commandLine << QString::fromLocal8Bit(argv[index]);
    const CommandLine command = CommandLine::parse(commandLine);
    switch (command.action) {
    case CommandLine::Action::help:
        std::fputs(commandLineHelpText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::version:
        std::fputs(commandLineVersionText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::fail:
        std::fprintf(stderr,
                     "tavrin-media-player: %s\nTry 'tavrin-media-player --help' for more information.\n",
                     command.error.toLocal8Bit().constData());
        return CommandLine::usageErrorStatus;
    case CommandLine::Action::run:
        break;
    }

    const bool isVerbose = isVerboseRun(argc, argv);
    if (!isVerbose)
        quietLibraryOutput();
    prepareGraphics();
    // Before the application object, as QtWebEngine requires.
    prepareWebPlayer();
    // A widgets application, so the file chooser is the desktop's own dialog.
    QApplication app(argc, argv);
    configureApplication();
    // The window's QML types load on the engine's own thread from here on, while the launch is read,
    // the desktop bus is asked whether a player runs already and the player is made below (a launch
    // that hands its file over drops them unused). The engine itself goes before the model (see
    // below), so it is handed on there.
    auto earlyEngine = std::make_unique<QQmlApplicationEngine>();
    preloadMainWindow(*earlyEngine);

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const std::optional<QUrl> launchURL = launchURLFromArguments(arguments, QDir::currentPath());

    // One player per desktop session: when one runs already, it takes this launch's file.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    SingleInstance instance(bus);
    if (instance.start(launchURL) == SingleInstance::Role::handedOver)
        return 0;
    QString engineError;
    MpvPlayerEngine::Options engineOptions;
    // A quiet run listens only as far as the player core's few lines per file, for the one a user
    // must hear about (which audio output opened).
    engineOptions.logLevel = isVerbose ? QStringLiteral("v") : QStringLiteral("info");
    std::unique_ptr<MpvPlayerEngine> player = MpvPlayerEngine::create(engineOptions, &engineError);
    if (!player) {
        writeToTerminal(QStringLiteral("tavrin-media-player: the media engine could not start: ") +
                        engineError);
        return 1;
    }
    EngineLogReporter engineLog(isVerbose, writeToTerminal);
    QObject::connect(player.get(), &MpvPlayerEngine::logMessage, player.get(),
                     [&engineLog](const QString &level, const QString &prefix, const QString &text) {
                         engineLog.report(level, prefix, text);
                     });
    if (isVerbose) {
        QObject::connect(player.get(), &MpvPlayerEngine::videoDecoderChanged, player.get(),
                         [engine = player.get()] {
                             writeToTerminal(EngineLogReporter::videoDecoderLine(engine->videoCodec(),
                                                                                 engine->hardwareDecoder()));
                         });
    }
    // Made in the order each needs the ones before it, gone in the reverse order: the process-wide
    // objects outlive the model, and the model outlives the window (the picture draws the model's
    // player until the window is gone). The library holds what the last run left; the model opens
    // files in the folder the chooser showed last.
    ApplicationServices services;
    PlayerLibrary library;
    PlayerModelServices modelServices;
    modelServices.webPlayer = &services.webPlayer();
    modelServices.fileChooser = &library.fileChooser();
    MpvPlayerEngine &engineCore = *player;
    PlayerModel model(std::move(player), modelServices);
    library.attach(model);
    // Where the picture is converted in software, the core gets its render context now and opens the
    // launch file while the window is being built; otherwise the file waits for the window's. A
    // context the window never took goes before the core.
    const PreparedRenderContext preparedPicture(engineCore.handle());
    if (preparedPicture.isPrepared())
        engineCore.setRenderContextReady(true);
    // A media file plays at once; anything else the launch names (a channel list, an address) goes to
    // the window once it is built.
    const bool playsAtOnce =
        launchURL && launchURL->isLocalFile() && !SourceRouter::isIPTVPlaylistURL(*launchURL);
    if (playsAtOnce)
        model.play(*launchURL, launchURL->fileName(), false);

    WindowRequests requests;
    const std::unique_ptr<QQmlApplicationEngine> engine = std::move(earlyEngine);
    QQuickWindow *window = openMainWindow(*engine, &model, services, &requests, &library);
    if (!window)
        return 1;
    // The core opened the launch file while the window was being built: what it reported meanwhile
    // (the picture's size among it) is taken in before the first frame is laid out, so that this
    // frame already shows the picture rather than the black of an item without one.
    QObject::connect(
        window, &QQuickWindow::afterAnimating, &engineCore,
        [&engineCore] { QCoreApplication::sendPostedEvents(&engineCore, QEvent::MetaCall); },
        Qt::SingleShotConnection);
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
    // A logout's or a terminal's request to stop quits as File ▸ Quit does, so nothing kept is lost.
    TerminationSignals terminationSignals;

    if (launchURL && !playsAtOnce)
        requests.open(*launchURL);
    return QApplication::exec();
}
