// The Debian package as a clean machine receives it: made with cpack from this build, unpacked into
// an empty root, its desktop files checked with the desktop's own validators, every library it
// needs found, and the unpacked player started on a file of the test's.

#include "openablemedia.h"
#include "playermodel.h"
#include "runningplayer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

// The base name of the desktop entry and metainfo files, and the id the metainfo must state.
const QString appId = u"org.tavrin.MediaPlayer"_s;

struct ToolResult {
    // Stays -1 when the tool could not start, crashed or ran out of time, so a check for 0 fails
    // in those cases too.
    int exitCode = -1;
    QString output;
};

// Runs a tool to its end (up to 2 minutes), with its output and errors together.
ToolResult run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // On a timeout the process is still running; QProcess kills it when it goes out of scope.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

bool isElf(const QString &path)
{
    QFile file(path);
    // The literal is in two pieces because E is a hex digit and would be taken into the \x7f
    // escape. A file shorter than four bytes simply doesn't match.
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f"
                                                                        "ELF",
                                                                        4);
}

// The text of the first `element` in an XML file.
QString xmlText(const QString &path, const QString &element)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == element)
            return xml.readElementText().trimmed();
        xml.readNext();
    }
    return {};
}

} // namespace

// Qt Test runs the slots in the order declared here, and later ones rely on it: initTestCase fills
// package_ and depends_, and theUnpackedPlayerPlaysAFile fills loadedFiles_ for
// whatQtLoadsAtRunTimeIsADependency, which fails at its first check when run alone.
class TestDebPackage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void theDesktopFilesValidate();
    void theEntryNamesWhatThePackageHolds();
    void theEntryOffersWhatThePlayerOpens();
    void everyLibraryIsFound();
    void theUnpackedPlayerPlaysAFile();
    void whatQtLoadsAtRunTimeIsADependency();

private:
    // Takes a path without its leading slash: usr/bin becomes root/usr/bin in the temporary
    // folder.
    QString root(const QString &path) const { return directory_.filePath(u"root/"_s + path); }

    QTemporaryDir directory_;
    QString package_;
    // Bare package names, without version, architecture or alternatives.
    QSet<QString> depends_;
    // Paths of the shared libraries mapped into the player while it was playing.
    QSet<QString> loadedFiles_;
};

void TestDebPackage::initTestCase()
{
    QVERIFY(directory_.isValid());
    // The package goes to a fresh folder, so one left in the build tree by an earlier build can't
    // be taken for it.
    const ToolResult packed =
        run(u"cpack"_s, {u"--config"_s, QStringLiteral(TAVRIN_BUILD_DIR "/CPackConfig.cmake"), u"-B"_s,
                         directory_.filePath(u"package"_s)});
    QVERIFY2(packed.exitCode == 0, qPrintable(packed.output));
    const QStringList debs = QDir(directory_.filePath(u"package"_s)).entryList({u"*.deb"_s}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    package_ = directory_.filePath(u"package/"_s + debs.constFirst());

    // Extracting with -x only unpacks the files: nothing is installed, no maintainer script runs
    // and no root rights are needed.
    const ToolResult unpacked = run(u"dpkg-deb"_s, {u"-x"_s, package_, directory_.filePath(u"root"_s)});
    QVERIFY2(unpacked.exitCode == 0, qPrintable(unpacked.output));
    const ToolResult fields = run(u"dpkg-deb"_s, {u"-f"_s, package_, u"Depends"_s});
    QVERIFY2(fields.exitCode == 0, qPrintable(fields.output));
    // "a (>= 1), b | c": the first choice of each, by name.
    for (const QString &dependency : fields.output.split(u',', Qt::SkipEmptyParts)) {
        const QString name = dependency.section(u'|', 0, 0).section(u'(', 0, 0).trimmed();
        // Drops an architecture qualifier, so "python3:any" is stored as "python3". The owner
        // names looked up later are cut at the colon as well, so the two can be compared.
        depends_.insert(name.section(u':', 0, 0));
    }
    QVERIFY(!depends_.isEmpty());
}

void TestDebPackage::theDesktopFilesValidate()
{
    const ToolResult entry =
        run(u"desktop-file-validate"_s, {root(u"usr/share/applications/%1.desktop"_s.arg(appId))});
    // The validator can print warnings and still exit with 0, so its output must be empty too.
    QVERIFY2(entry.exitCode == 0 && entry.output.trimmed().isEmpty(), qPrintable(entry.output));
    // Without network access the result doesn't depend on whether the addresses in the file can be
    // reached.
    const ToolResult metainfo =
        run(u"appstreamcli"_s,
            {u"validate"_s, u"--no-net"_s, root(u"usr/share/metainfo/%1.metainfo.xml"_s.arg(appId))});
    QVERIFY2(metainfo.exitCode == 0, qPrintable(metainfo.output));
}

void TestDebPackage::theEntryNamesWhatThePackageHolds()
{
    const QString entry = root(u"usr/share/applications/%1.desktop"_s.arg(appId));
    // Every file or address the desktop hands over comes on the command line.
    const QString exec = desktopEntryValue(entry, u"Exec"_s);
    QCOMPARE(exec, u"tavrin-media-player %U"_s);
    // The command is the part of Exec before the first space, here tavrin-media-player, and has to
    // be an executable in the package's usr/bin.
    const QFileInfo program(root(u"usr/bin/"_s + exec.section(u' ', 0, 0)));
    QVERIFY2(program.isFile() && program.isExecutable(), qPrintable(program.filePath()));

    const QString icon =
        root(u"usr/share/icons/hicolor/scalable/apps/%1.svg"_s.arg(desktopEntryValue(entry, u"Icon"_s)));
    QImageReader reader(icon);
    reader.setScaledSize(QSize(64, 64));
    // Reading the icon renders it, so a damaged SVG fails here as well as a missing one.
    QVERIFY2(!reader.read().isNull(), qPrintable(icon + u": "_s + reader.errorString()));

    const QString metainfo = root(u"usr/share/metainfo/%1.metainfo.xml"_s.arg(appId));
    QCOMPARE(xmlText(metainfo, u"id"_s), appId);
    // The metainfo has to point back to the desktop entry, and below to the same program that Exec
    // starts.
    QCOMPARE(xmlText(metainfo, u"launchable"_s), appId + u".desktop"_s);
    QCOMPARE(xmlText(metainfo, u"binary"_s), exec.section(u' ', 0, 0));
}

void TestDebPackage::theEntryOffersWhatThePlayerOpens()
{
    const QStringList offered =
        desktopEntryValue(root(u"usr/share/applications/%1.desktop"_s.arg(appId)), u"MimeType"_s)
            .split(u';', Qt::SkipEmptyParts);
    // The order counts as well as the content. Skipping empty parts above drops the piece after a
    // closing semicolon.
    QCOMPARE(offered, supportedMimeTypes());

    // Each file extension the player opens has a type, and the shared database agrees with it
    // wherever it knows the type.
    const QMimeDatabase database;
    // Types exempt from the database comparison only: their extensions must still map to a type.
    const QSet<QString> unknownToTheDatabase{u"audio/x-caf"_s};
    for (const QString &extension : PlayerModel::supportedExtensions()) {
        const QString type = mimeTypeForExtension(extension);
        QVERIFY2(!type.isEmpty(), qPrintable(extension));
        if (unknownToTheDatabase.contains(type))
            continue;
        const QMimeType known = database.mimeTypeForName(type);
        QVERIFY2(known.isValid(), qPrintable(type));
        // For the extension mp4, the type's patterns must include "*.mp4".
        QVERIFY2(known.globPatterns().contains(u"*."_s + extension),
                 qPrintable(type + u" for "_s + extension));
    }
    // Playlists are looked up by file name instead, and one offered type among the database's
    // candidates is enough.
    for (const QString &playlist : {u"m3u"_s, u"m3u8"_s}) {
        const QList<QMimeType> types = database.mimeTypesForFileName(u"list."_s + playlist);
        QVERIFY2(std::any_of(types.begin(), types.end(),
                             [&](const QMimeType &t) { return offered.contains(t.name()); }),
                 qPrintable(playlist));
    }
}

// Looks at dependencies from both sides: first what the packaged binaries really load on this
// machine, then what the package's Depends field asks for.
void TestDebPackage::everyLibraryIsFound()
{
    int checked = 0;
    QDirIterator files(directory_.filePath(u"root"_s), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Scripts, icons and other data are passed over, since ldd fails on files that aren't ELF.
        if (!isElf(path))
            continue;
        const ToolResult libraries = run(u"ldd"_s, {path});
        QVERIFY2(libraries.exitCode == 0, qPrintable(libraries.output));
        // ldd can exit with 0 although a library is missing, so the text has to be searched too.
        QVERIFY2(!libraries.output.contains(u"not found"_s), qPrintable(libraries.output));
        ++checked;
    }
    // Guards against a pass with nothing checked, as with an empty package.
    QVERIFY(checked > 0);

    // Each dependency is a package of this Debian, in a version that satisfies the package.
    const ToolResult fields = run(u"dpkg-deb"_s, {u"-f"_s, package_, u"Depends"_s});
    for (const QString &dependency : fields.output.split(u',', Qt::SkipEmptyParts)) {
        // "libc6 (>= 2.36)" gives the captures "libc6", ">=" and "2.36". Without a version the
        // last two are empty, and alternatives after a bar are not looked at.
        const QRegularExpressionMatch parts =
            QRegularExpression(u"^\\s*([^\\s(|]+)\\s*(?:\\(([<>=]+)\\s*([^)]+)\\))?"_s).match(dependency);
        QVERIFY2(parts.hasMatch(), qPrintable(dependency));
        const ToolResult installed = run(u"dpkg-query"_s, {u"-W"_s, u"-f=${Version}"_s, parts.captured(1)});
        QVERIFY2(installed.exitCode == 0, qPrintable(dependency));
        if (!parts.captured(2).isEmpty()) {
            // dpkg answers through its exit code, 0 when the relation holds. With 2.36 installed
            // and ">= 2.34" required, it is asked whether 2.36 ge 2.34.
            const ToolResult satisfied =
                run(u"dpkg"_s, {u"--compare-versions"_s, installed.output.trimmed(),
                                parts.captured(2).replace(u">="_s, u"ge"_s), parts.captured(3)});
            QVERIFY2(satisfied.exitCode == 0, qPrintable(dependency + u" but "_s + installed.output));
        }
    }
}

void TestDebPackage::theUnpackedPlayerPlaysAFile()
{
    const QString clip = directory_.filePath(u"clip.mp4"_s);
    QVERIFY(makeClip(clip, QSize(640, 360)));
    // The bus has to be up before the player starts, because its address is handed to the player.
    PrivateBus bus;
    QVERIFY(bus.start());
    MprisClient mpris(bus.connect(u"client"_s));

    RunningPlayer player;
    QVERIFY(player.start(root(u"usr/bin/tavrin-media-player"_s), {clip}, bus.address()));
    QTRY_COMPARE_WITH_TIMEOUT(mpris.player(u"PlaybackStatus"_s).toString(), u"Playing"_s, 10000);
    const qlonglong early = mpris.player(u"Position"_s).toLongLong();
    // MPRIS positions are in microseconds, so playback must advance by more than half a second.
    QTRY_VERIFY_WITH_TIMEOUT(mpris.player(u"Position"_s).toLongLong() > early + 500'000, 10000);
    // The position can advance while the picture stands still, so the picture is checked
    // separately.
    QVERIFY(waitUntil([&] { return player.pictureMoves(); }, 10000));
    QCOMPARE(player.windowTitle(), u"clip.mp4"_s);

    // What the running player has loaded, for the next check.
    QFile maps(u"/proc/%1/maps"_s.arg(player.process().processId()));
    // This has to happen before the window is closed, as the /proc entry disappears with the
    // process.
    QVERIFY(maps.open(QIODevice::ReadOnly));
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // The path runs from the first slash to the end of the line; anonymous mappings have none.
        // A library mapped in several pieces ends up in the set once.
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            loadedFiles_.insert(QString::fromLocal8Bit(line.mid(slash)));
    }
    // Closing the window instead of killing the process also tests that the player shuts down
    // normally, with exit code 0.
    askWindowToClose(player.windowId());
    QVERIFY(player.process().waitForFinished(10000));
    QCOMPARE(player.process().exitCode(), 0);
}

// Qt's plugins and QML modules, and the OpenGL drivers, are opened at run time, where
// dpkg-shlibdeps cannot see them: the package must name each package they come from.
void TestDebPackage::whatQtLoadsAtRunTimeIsADependency()
{
    QVERIFY(!loadedFiles_.isEmpty());
    const QRegularExpression runTimeLoaded(u"/qt6/(plugins|qml)/|/dri/"_s);
    // Collected rather than checked one by one, so a failure lists every undeclared file at once.
    QStringList missing;
    int checked = 0;
    for (const QString &file : std::as_const(loadedFiles_)) {
        if (!runTimeLoaded.match(file).hasMatch())
            continue;
        ++checked;
        // dpkg searches by the path a package lists, so symbolic links are resolved first.
        const ToolResult owner = run(u"dpkg-query"_s, {u"-S"_s, QFileInfo(file).canonicalFilePath()});
        // From "libqt6gui6:amd64: /usr/lib/..." this keeps "libqt6gui6", the form stored in
        // depends_.
        const QString name = owner.output.section(u':', 0, 0).trimmed();
        // A file that no package owns counts as missing too, with empty parentheses or dpkg's
        // message in place of a name.
        if (owner.exitCode != 0 || !depends_.contains(name))
            missing.append(file + u" ("_s + name + u')');
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    // At least the window system plugin and the QML modules of the window.
    QVERIFY2(checked >= 5, qPrintable(QString::number(checked)));
}

QTEST_MAIN(TestDebPackage)

#include "tst_debpackage.moc"
