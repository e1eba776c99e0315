#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for, read before the application object exists (so that --help and
// --version need no display). Qt's own options (-platform, -display, -style and the rest, with
// their values) are left to the application object; the other arguments are the media to open.
struct CommandLine {
    enum class Action {
        run,     // open the window
        help,    // print helpText() and exit 0
        version, // print versionText() and exit 0
        fail,    // print `error` and the hint to stderr, exit 2
    };
    Action action = Action::run;
    bool isVerbose = false;
    QString error;

    // `arguments` without the program's name.
    static CommandLine parse(const QStringList &arguments);
    // The exit status of a command line that fails.
    static constexpr int usageErrorStatus = 2;
};

// The text of --help.
QString commandLineHelpText();
// The text of --version: the program and its version, the libraries it runs on, the licence.
QString commandLineVersionText();
