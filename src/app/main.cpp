#include "applicationshell.h"
#include "mpvplayerengine.h"
#include "playermodel.h"
#include "terminaloutput.h"

#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    const bool isVerbose = isVerboseRun(argc, argv);
    if (!isVerbose)
        quietLibraryOutput();
    prepareGraphics();
    // A widgets application, so the file chooser is the desktop's own dialog.
    QApplication app(argc, argv);
    configureApplication();

    QString engineError;
    MpvPlayerEngine::Options engineOptions;
    // A quiet run listens for errors only, for the one a user must hear about.
    engineOptions.logLevel = isVerbose ? QStringLiteral("v") : QStringLiteral("error");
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
    // The model outlives the window (the picture draws the model's player until the window is gone).
    PlayerModel model(std::move(player));

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QQmlApplicationEngine engine;
    if (!openMainWindow(engine, &model, launchURLFromArguments(arguments, QDir::currentPath())))
        return 1;
    return QApplication::exec();
}
