#include "applicationshell.h"

#include "applicationservices.h"
#include "eventmonitors.h"
#include "playerlibrary.h"
#include "playermodel.h"
#include "scenegraphsetup.h"
#include "sourcerouter.h"
#include "systemimages.h"
#include "windowplacement.h"
#include "windowrequests.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QThreadPool>

#include <clocale>

Q_IMPORT_QML_PLUGIN(Tavrin_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_HelpPlugin)

void prepareGraphics()
{
    useChosenSceneGraph();
}

void configureApplication()
{
    // The application object sets the locale from the environment; libmpv refuses to start unless
    // numbers are read the C way.
    std::setlocale(LC_NUMERIC, "C");
    forgetSceneGraphEnvironment();
    QGuiApplication::setApplicationName(QStringLiteral("TavrinMediaPlayer"));
    // The desktop entry's name, so the desktop matches the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tavrin.MediaPlayer"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/org.tavrin.MediaPlayer.svg")));
    QGuiApplication::setQuitOnLastWindowClosed(true);
    installIconThemeFallback();
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
}

std::optional<QUrl> launchURLFromArguments(const QStringList &arguments, const QString &workingDirectory)
{
    for (const QString &argument : arguments) {
        if (std::optional<QUrl> url = SourceRouter::launchAddress(argument, workingDirectory))
            return url;
    }
    return std::nullopt;
}

void installKeyboardShortcuts(PlayerModel *model, PlayerNotifications &notifications, QObject *owner)
{
    new KeyboardShortcutMonitor(model, owner);
    new MouseMovedMonitor(notifications, owner);
}

namespace {

const QUrl mainWindowURL(QStringLiteral("qrc:/qt/qml/Tavrin/App/Main.qml"));

void prepareEngine(QQmlApplicationEngine &engine)
{
    // Where the project's QML modules live in the resources (not a default import path in Qt 6.4).
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The engine's only interceptor is its file selector, which looks for a "+selector" variant of
    // every file it loads (the QML, the images, Qt's own controls) where the program keeps none: a
    // few milliseconds of the start for nothing.
    for (QQmlAbstractUrlInterceptor *interceptor : engine.urlInterceptors())
        engine.removeUrlInterceptor(interceptor);
}

} // namespace

void preloadMainWindow(QQmlApplicationEngine &engine)
{
    prepareEngine(engine);
    // An asynchronous component hands the loading to the engine's loader thread and returns at once;
    // the window's own load later finds the types there, loaded or still loading.
    new QQmlComponent(&engine, mainWindowURL, QQmlComponent::Asynchronous, &engine);
    // The font database is filled from fontconfig the first time a text is laid out (some 7 ms of a
    // desktop's fonts); its functions may be called from any thread, so a worker fills it meanwhile.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
}

QQuickWindow *openMainWindow(QQmlApplicationEngine &engine, PlayerModel *model, ApplicationServices &services,
                             WindowRequests *requests, PlayerLibrary *library)
{
    prepareEngine(engine);
    installKeyboardShortcuts(model, services.notifications(), &engine);
    const auto object = [](QObject *value) {
        return QVariant::fromValue(value);
    };
    engine.setInitialProperties({
        {QStringLiteral("model"), object(model)},
        {QStringLiteral("recorder"), object(&services.recorder())},
        {QStringLiteral("notifications"), object(&services.notifications())},
        {QStringLiteral("requests"), object(requests)},
        {QStringLiteral("library"), object(library)},
    });
    engine.load(mainWindowURL);
    if (engine.rootObjects().isEmpty())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    // The menus' lines once the first frame is out: nothing of them shows before the first picture.
    if (window) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [window] { QMetaObject::invokeMethod(window, "makeMenuLines"); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    if (window && library)
        rememberWindowPlacement(*window, *library->settings());
    return window;
}

void rememberWindowPlacement(QQuickWindow &window, PlayerSettings &settings)
{
    // After the window's first configuration (its initial size, centred, is posted while it is
    // built), so the kept geometry is the last word.
    QMetaObject::invokeMethod(
        &window,
        [&window, &settings] {
            if (const std::optional<QRect> kept = settings.windowGeometry()) {
                QList<QRect> screens;
                for (const QScreen *screen : QGuiApplication::screens())
                    screens.append(screen->availableGeometry());
                if (const std::optional<QRect> placed = placedWindowGeometry(*kept, screens)) {
                    window.resize(placed->size().expandedTo(window.minimumSize()));
                    window.setFramePosition(placed->topLeft());
                }
            }
            const auto keep = [&window, &settings] {
                if (window.visibility() == QWindow::Windowed)
                    settings.setWindowGeometry(QRect(window.framePosition(), window.size()));
            };
            for (const auto changed :
                 {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
                QObject::connect(&window, changed, &settings, keep);
        },
        Qt::QueuedConnection);
}
