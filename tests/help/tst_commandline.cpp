// The command line: what each option asks for, Qt's own options left alone, and the built player
// answering --help, --version and a mistyped option on the terminal without any display.

#include "commandline.h"

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks option handling at two levels. One test feeds argument lists straight to
// CommandLine::parse and compares the action, the verbose flag and the error text; the other runs
// the built program as a child process and compares its exit status and both output streams. Each
// test takes its rows from the function of the same name ending in _data, which Qt Test calls
// first, so the column names and types there must match the QFETCH lines.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void thePlayerAnswersWithoutAWindow_data();
    void thePlayerAnswersWithoutAWindow();
};

void TestCommandLine::parse_data()
{
    using Action = CommandLine::Action;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing") << QStringList{} << Action::run << false << QString();
    QTest::newRow("media") << QStringList{u"film.mkv"_s, u"https://example.invalid/a.m3u8"_s} << Action::run
                           << false << QString();
    QTest::newRow("help") << QStringList{u"film.mkv"_s, u"--help"_s} << Action::help << false << QString();
    QTest::newRow("short help") << QStringList{u"-h"_s} << Action::help << false << QString();
    // Parsing ends at --version, so the bad option after it gives neither a failure nor an error
    // text.
    QTest::newRow("version wins over what follows")
        << QStringList{u"--version"_s, u"--bogus"_s} << Action::version << false << QString();
    QTest::newRow("verbose") << QStringList{u"--verbose"_s, u"film.mkv"_s} << Action::run << true
                             << QString();
    QTest::newRow("unknown option") << QStringList{u"film.mkv"_s, u"--bogus"_s} << Action::fail << false
                                    << u"unknown option '--bogus'"_s;
    QTest::newRow("unknown short option")
        << QStringList{u"-x"_s} << Action::fail << false << u"unknown option '-x'"_s;
    // Mixes the accepted forms: a value as the next argument (xcb, :3), a value joined by an
    // equals sign, one dash or two, and -reverse with no value.
    QTest::newRow("Qt's options and their values")
        << QStringList{u"-platform"_s, u"xcb"_s, u"--style=Fusion"_s, u"-reverse"_s, u"-display"_s, u":3"_s}
        << Action::run << false << QString();
    QTest::newRow("Qt's option without its value")
        << QStringList{u"-platform"_s} << Action::fail << false << u"option '-platform' needs a value"_s;
    QTest::newRow("a lone dash is a name") << QStringList{u"-"_s} << Action::run << false << QString();
    // The same --help that asks for help in an earlier row is plain text after the separator, so
    // the action stays run.
    QTest::newRow("after -- only media")
        << QStringList{u"--"_s, u"--help"_s} << Action::run << false << QString();
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(bool, verbose);
    QFETCH(QString, error);
    const CommandLine line = CommandLine::parse(arguments);
    QCOMPARE(line.action, action);
    QCOMPARE(line.isVerbose, verbose);
    QCOMPARE(line.error, error);
}

void TestCommandLine::thePlayerAnswersWithoutAWindow_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("help") << u"--help"_s << 0 << u"Usage: tavrin-media-player [OPTION]"_s << QString();
    // The literals without a prefix join their u"" neighbour and share its _s suffix, so the
    // version macro must expand to a string literal.
    QTest::newRow("version") << u"--version"_s << 0 << u"TavrinMediaPlayer " TAVRIN_VERSION_TEXT "\n"_s
                             << QString();
    QTest::newRow("unknown option") << u"--bogus"_s << 2 << QString()
                                    << u"tavrin-media-player: unknown option '--bogus'\n"
                                       u"Try 'tavrin-media-player --help' for more information.\n"_s;
}

void TestCommandLine::thePlayerAnswersWithoutAWindow()
{
    QFETCH(QString, argument);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // No display of any kind: a window could not even be tried.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a test run may set it to offscreen, and the child would inherit a
    // platform that needs no display.
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    QProcess player;
    player.setProcessEnvironment(environment);
    player.start(QStringLiteral(TAVRIN_PLAYER_EXECUTABLE), {argument});
    // This is also false when the program could not be started; one that hangs fails the row after
    // 30 seconds.
    QVERIFY(player.waitForFinished(30000));
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), status);
    const QString printed = QString::fromLocal8Bit(player.readAllStandardOutput());
    const QString complaint = QString::fromLocal8Bit(player.readAllStandardError());
    // Every string starts with the empty string, so startsWith could not catch unwanted output
    // here.
    if (out.isEmpty())
        QVERIFY(printed.isEmpty());
    else
        QVERIFY2(printed.startsWith(out), qPrintable(printed));
    // Standard error is compared whole, so one stray warning line fails the row.
    QCOMPARE(complaint, err);
    if (argument == u"--version") {
        for (const QString &library : {u"Qt "_s, u"mpv (libmpv) "_s, u"FFmpeg "_s, u"Licence: "_s})
            QVERIFY2(printed.contains(library), qPrintable(printed));
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
