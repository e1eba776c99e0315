/*
 * Turns the argument list into a CommandLine and builds the texts for --help and --version.
 * Parsing is one pass from left to right that ends early at a help, version or unusable option; a
 * pass that reaches the end, or "--", leaves Action::run. Media arguments are stepped over, not
 * collected.
 */
#include "commandline.h"

#include "programinfo.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

// Options the application object reads itself (QGuiApplication and QApplication), spelled with one
// dash or two; those taking a value take the next argument unless written as -option=value.
constexpr std::array qtOptionsWithValue{
    u"platform",      u"platformpluginpath", u"platformtheme", u"plugin",  u"qwindowgeometry",
    u"qwindowicon",   u"qwindowtitle",       u"session",       u"display", u"geometry",
    u"style",         u"stylesheet",         u"name",          u"title",   u"visual",
    u"qmljsdebugger",
};
constexpr std::array qtFlags{u"reverse", u"widgetcount", u"nograb", u"dograb", u"sync"};

// Exact, case-sensitive match; `name` must come without its dashes and without "=value".
template <std::size_t size> bool isIn(const std::array<const char16_t *, size> &names, QStringView name)
{
    for (const char16_t *each : names) {
        if (name == QStringView(each))
            return true;
    }
    return false;
}

} // namespace

// The first deciding argument wins: "--help --bogus" gives help, "--bogus --help" fails. A
// --verbose counts for those results only when it stands before them.
CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments[index];
        if (argument == u"--")
            break; // the rest are media
        if (argument.size() < 2 || !argument.startsWith(u'-'))
            continue; // media (or "-")
        if (argument == u"-h" || argument == u"--help")
            return {Action::help, line.isVerbose, {}};
        if (argument == u"--version")
            return {Action::version, line.isVerbose, {}};
        if (argument == u"--verbose") {
            line.isVerbose = true;
            continue;
        }
        // For "--platform=xcb" this leaves "platform=xcb", and the cut at the equals sign below
        // leaves "platform".
        QStringView name = QStringView(argument).mid(argument.startsWith(u"--") ? 2 : 1);
        const qsizetype equals = name.indexOf(u'=');
        const bool hasValue = equals >= 0;
        if (hasValue)
            name = name.left(equals);
        if (isIn(qtOptionsWithValue, name)) {
            // The increment runs only when no value is attached, so in "-platform xcb" the loop
            // skips "xcb" instead of taking it for media. `argument` was bound before the
            // increment, so the message still names the option.
            if (!hasValue && ++index >= arguments.size())
                return {Action::fail, line.isVerbose, u"option '%1' needs a value"_s.arg(argument)};
            continue;
        }
        // A flag written with a value, such as "-sync=1", falls through and is reported as
        // unknown.
        if (isIn(qtFlags, name) && !hasValue)
            continue;
        return {Action::fail, line.isVerbose, u"unknown option '%1'"_s.arg(argument)};
    }
    return line;
}

QString commandLineHelpText()
{
    return uR"(Usage: tavrin-media-player [OPTION]... [FILE | URL]
Plays local video and audio files, HTTP(S) and HLS streams, video-service links and M3U channel
lists. A FILE or URL given while the player runs opens in the window that is already open.

Options:
  -h, --help     show this help and exit
      --version  show the version, the libraries in use and the licence, and exit
      --verbose  keep what the libraries write on the terminal, with the media engine's log
                 (TAVRIN_VERBOSE=1 does the same)

Qt's own options, such as -platform, -display and -style, are accepted too.
Help > Keyboard Shortcuts in the window lists the keys the player answers.
)"_s;
}

QString commandLineVersionText()
{
    // Both values go into one arg() call, so a percent sign in the first cannot be taken for a
    // place marker.
    QString text = u"%1 %2\n\n"_s.arg(ProgramInfo::name(), ProgramInfo::version());
    text += u"Libraries:\n"_s;
    for (const LibraryVersion &library : ProgramInfo::libraries())
        text += u"  %1 %2\n"_s.arg(library.name, library.version);
    text += u"\n"_s + ProgramInfo::licence() + u"\n"_s;
    return text;
}
