#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class ApplicationServices;
class PlayerLibrary;
class PlayerModel;
class PlayerNotifications;
class PlayerSettings;
class QQmlApplicationEngine;
class QQuickWindow;
class WindowRequests;

// The steps of the program's run, in the order main() takes them. Main thread only.

// Before the application object: the scene graph the machine calls for, OpenGL where there is a
// graphics processor, else Qt Quick's software one (useChosenSceneGraph).
void prepareGraphics();

// After the application object: the C numeric locale libmpv needs, the application's names and
// icon, the icon theme fallback, the controls style, quitting when the last window closes, and the
// environment the scene graph set for Qt alone taken back (forgetSceneGraphEnvironment).
void configureApplication();

// The media to open from the command-line arguments (without the program name), as a desktop's
// "open with" hands them over (%U: paths or URLs): the first one that is a local path, a file URL
// or an http(s) address; relative paths are taken from `workingDirectory`. Nothing for none. A later
// launch hands the same result to the running player.
std::optional<QUrl> launchURLFromArguments(const QStringList &arguments, const QString &workingDirectory);

// Installs the application-wide keyboard shortcuts for `model` and the mouse-moved monitor, which
// reports to `notifications`; both live as children of `owner`. The model may go first: its
// shortcuts then pass every key on. The notifications must outlive `owner`.
void installKeyboardShortcuts(PlayerModel *model, PlayerNotifications &notifications, QObject *owner);

// Starts loading the main window's QML types on `engine`'s loader thread, and the font database on a
// worker of the global thread pool, and returns at once, so that both load while the player is being
// made; openMainWindow on the same engine then takes the types over. Optional.
void preloadMainWindow(QQmlApplicationEngine &engine);

// Loads the main window for `model` into `engine` with the keyboard shortcuts installed and brings
// it to the front; the window is handed the recorder and the notifications of `services`. From
// then on the window opens what `requests` hands it (none: nothing from outside). The model, the
// services, the requests and the library must outlive the engine's objects. Returns the window, or
// null when the window could not be built (the engine reports why).
// With a library, the window remembers what the user did in it (see PlayerLibrary).
QQuickWindow *openMainWindow(QQmlApplicationEngine &engine, PlayerModel *model, ApplicationServices &services,
                             WindowRequests *requests, PlayerLibrary *library = nullptr);

// Puts `window` where the settings last saw it (clamped to a screen there is now) and keeps its size
// and position in the settings from then on, while it is an ordinary window (not full screen,
// maximised or minimised).
void rememberWindowPlacement(QQuickWindow &window, PlayerSettings &settings);
