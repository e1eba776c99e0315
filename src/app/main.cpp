#include "applicationshell.h"
#include "mpvplayerengine.h"
#include "playermodel.h"
#include "webplayerenvironment.h"

#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>

#include <cstdio>

int main(int argc, char *argv[])
{
    prepareGraphics();
    // Before the application object, as QtWebEngine requires.
    prepareWebPlayer();
    // A widgets application, so the file chooser is the desktop's own dialog.
    QApplication app(argc, argv);
    configureApplication();

    QString engineError;
    std::unique_ptr<MpvPlayerEngine> player = MpvPlayerEngine::create({}, &engineError);
    if (!player) {
        std::fprintf(stderr, "tavrin-media-player: the media engine could not start: %s\n",
                     qPrintable(engineError));
        return 1;
    }
    // The model outlives the window (the picture draws the model's player until the window is gone).
    PlayerModel model(std::move(player));

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QQmlApplicationEngine engine;
    if (!openMainWindow(engine, &model, launchURLFromArguments(arguments, QDir::currentPath())))
        return 1;
    return QApplication::exec();
}
