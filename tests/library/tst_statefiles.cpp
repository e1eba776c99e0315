// The state files as the player keeps them, under a private HOME: each one's round trip, fields of
// other versions kept, files that cannot be read set aside, a hand edit while running kept, and a
// write killed halfway leaving the previous file.

#include "favourites.h"
#include "playersettings.h"
#include "recentitems.h"
#include "resumepositions.h"
#include "savedplaylists.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr auto writerLoopVariable = "TAVRIN_TEST_FAVOURITES_WRITER";
constexpr QFile::Permissions ownerGroupOther = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

PlaylistEntry channel(const QString &name, const QString &url)
{
    return PlaylistEntry{QUuid::createUuid(), name, url, std::nullopt, std::nullopt, std::nullopt};
}

QString libraryFile(const QString &name)
{
    return StateFolders::filePath(StateFolders::Kind::library, name).value_or(QString());
}

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The child of killedWriteLeavesAWholeFile: writes ever longer favourites until it is killed.
int writeFavouritesUntilKilled()
{
    Favourites favourites;
    for (int round = 0;; ++round) {
        for (int i = 0; i < 2000; ++i) {
            const QString name = u"Channel %1 %2 with a name long enough to take a while"_s.arg(round).arg(i);
            favourites.setFavourite(channel(name, u"http://127.0.0.1/%1/%2.m3u8"_s.arg(round).arg(i)), true);
        }
        favourites.file().writeNow();
        if (round == 0) {
            fputs("ready\n", stdout);
            fflush(stdout);
        }
    }
}

} // namespace

class StateFilesTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        home_.emplace();
        QVERIFY(home_->isValid());
        qputenv("XDG_CONFIG_HOME", home_->filePath(u"config"_s).toUtf8());
        qputenv("XDG_DATA_HOME", home_->filePath(u"data"_s).toUtf8());
        qputenv("XDG_CACHE_HOME", home_->filePath(u"cache"_s).toUtf8());
    }

    void eachFileComesBackAfterARestart()
    {
        {
            PlayerSettings settings;
            settings.setVolume(0.25, true);
            settings.setSidebarShown(true);
            settings.setWindowGeometry(QRect(10, 20, 900, 560));
            settings.setFileChooserFolder(u"/srv/media"_s);
            SavedPlaylists playlists;
            QAbstractItemModelTester tester(&playlists);
            playlists.remember(u"http://127.0.0.1/a.m3u"_s, u"A"_s, 3, false);
            playlists.remember(u"file:///srv/b.m3u"_s, u"B"_s, 5, true);
            playlists.setGuideAddress(u"http://127.0.0.1/a.m3u"_s, u"http://127.0.0.1/guide.xml"_s);
            playlists.rename(u"file:///srv/b.m3u"_s, u"  Bee  "_s);
            playlists.setShownAddress(u"http://127.0.0.1/a.m3u"_s);
            Favourites favourites;
            favourites.setFavourite(channel(u"One"_s, u"http://127.0.0.1/1.m3u8"_s), true);
            favourites.setFavourite(channel(u"Two"_s, u"http://127.0.0.1/2.m3u8"_s), true);
            favourites.setFavourite(channel(u"One"_s, u"http://127.0.0.1/1.m3u8"_s), false);
            RecentItems recent;
            recent.add(RecentItem{{}, RecentKind::file, u"file:///srv/movie.mkv"_s, u"movie.mkv"_s, {}, {}});
            recent.add(RecentItem{{},
                                  RecentKind::channel,
                                  u"http://127.0.0.1/2.m3u8"_s,
                                  u"Two"_s,
                                  u"http://127.0.0.1/a.m3u"_s,
                                  {}});
            ResumePositions positions;
            positions.update(u"file:///srv/movie.mkv"_s, 754, 3600, false);
            // Each destructor writes what is still pending.
        }
        PlayerSettings settings;
        QCOMPARE(settings.volume(), 0.25);
        QVERIFY(settings.isMuted());
        QVERIFY(settings.isSidebarShown());
        QCOMPARE(settings.windowGeometry(), QRect(10, 20, 900, 560));
        QCOMPARE(settings.fileChooserFolder(), u"/srv/media"_s);
        SavedPlaylists playlists;
        QCOMPARE(playlists.count(), 2);
        QCOMPARE(playlists.playlists().at(0).name, u"Bee"_s);
        QVERIFY(playlists.playlists().at(0).isLocalFile);
        QCOMPARE(playlists.playlists().at(1).channelCount, 3);
        QCOMPARE(playlists.guideAddress(u"http://127.0.0.1/a.m3u"_s), u"http://127.0.0.1/guide.xml"_s);
        QCOMPARE(playlists.shownAddress(), u"http://127.0.0.1/a.m3u"_s);
        Favourites favourites;
        QCOMPARE(favourites.favourites().size(), 1);
        QVERIFY(favourites.contains(u"http://127.0.0.1/2.m3u8"_s));
        QVERIFY(!favourites.contains(u"http://127.0.0.1/1.m3u8"_s));
        RecentItems recent;
        QCOMPARE(recent.count(), 2);
        QCOMPARE(recent.items().at(0).kind, RecentKind::channel);
        QCOMPARE(recent.items().at(0).playlistAddress, u"http://127.0.0.1/a.m3u"_s);
        QCOMPARE(recent.items().at(1).address, u"file:///srv/movie.mkv"_s);
        ResumePositions positions;
        QCOMPARE(positions.position(u"file:///srv/movie.mkv"_s), 754.0);
        for (const QString &name : {u"playlists.json"_s, u"favourites.json"_s, u"recent.json"_s})
            QCOMPARE(QFile::permissions(libraryFile(name)) & ownerGroupOther,
                     QFile::ReadOwner | QFile::WriteOwner);
    }

    void writesAreGatheredAndLeaveTheMainThreadAtOnce()
    {
        Favourites favourites;
        for (int i = 0; i < 50; ++i)
            favourites.setFavourite(channel(u"C"_s, u"http://127.0.0.1/%1"_s.arg(i)), true);
        QVERIFY(favourites.file().isWritePending());
        QVERIFY(!QFile::exists(libraryFile(u"favourites.json"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(libraryFile(u"favourites.json"_s)), 3000);
        QTRY_COMPARE(readJson(libraryFile(u"favourites.json"_s)).value("favourites"_L1).toArray().size(), 50);
    }

    void listsKeepTheirLimits()
    {
        SavedPlaylists playlists;
        const QDateTime start = QDateTime::currentDateTimeUtc();
        QStringList dropped;
        for (int i = 0; i < SavedPlaylists::maximumCount + 5; ++i)
            dropped +=
                playlists.remember(u"http://127.0.0.1/%1.m3u"_s.arg(i), {}, 1, false, start.addSecs(i));
        QCOMPARE(playlists.count(), SavedPlaylists::maximumCount);
        QCOMPARE(dropped, (QStringList{u"http://127.0.0.1/0.m3u"_s, u"http://127.0.0.1/1.m3u"_s,
                                       u"http://127.0.0.1/2.m3u"_s, u"http://127.0.0.1/3.m3u"_s,
                                       u"http://127.0.0.1/4.m3u"_s}));
        // The five loaded first went; loading one again brings it to the top under its own name.
        QVERIFY(!playlists.find(u"http://127.0.0.1/4.m3u"_s));
        QVERIFY(playlists.remember(u"http://127.0.0.1/50.m3u"_s, u"ignored"_s, 9, false).isEmpty());
        QCOMPARE(playlists.playlists().first().address, u"http://127.0.0.1/50.m3u"_s);
        QCOMPARE(playlists.playlists().first().name, u"http://127.0.0.1/50.m3u"_s);
        QCOMPARE(playlists.count(), SavedPlaylists::maximumCount);
        // A long name is cut for the menus, never inside a surrogate pair.
        const QString longName = QString(58, u'a') + u"😀 and more"_s;
        playlists.remember(u"http://127.0.0.1/long.m3u"_s, longName, 1, false);
        QCOMPARE(playlists.index(0).data(SavedPlaylists::NameRole).toString(), longName);
        QCOMPARE(playlists.index(0).data(SavedPlaylists::MenuNameRole).toString(), QString(58, u'a') + u'…');

        RecentItems recent;
        for (int i = 0; i < RecentItems::maximumCount + 3; ++i)
            recent.add(RecentItem{{}, RecentKind::stream, u"http://127.0.0.1/%1"_s.arg(i), {}, {}, {}});
        recent.add(RecentItem{{}, RecentKind::stream, u"http://127.0.0.1/10"_s, {}, {}, {}});
        QCOMPARE(recent.count(), RecentItems::maximumCount);
        QCOMPARE(recent.items().first().address, u"http://127.0.0.1/10"_s);
        recent.clear();
        QCOMPARE(recent.count(), 0);
    }

    void unknownFieldsAndNewerVersionsSurvive()
    {
        const QString path = libraryFile(u"favourites.json"_s);
        writeBytes(path, R"({"version": 7, "sortOrder": "name",
            "favourites": [{"key": "tvg.one", "name": "One", "colour": "red"},
                           {"name": "no key, from a later format"}, 42]})");
        {
            Favourites favourites;
            QVERIFY(favourites.file().problem().isNull());
            QVERIFY(favourites.contains(u"tvg.one"_s));
            favourites.setFavourite(channel(u"Two"_s, u"http://127.0.0.1/2"_s), true);
        }
        const QJsonObject root = readJson(path);
        QCOMPARE(root.value("version"_L1).toInt(), 7);
        QCOMPARE(root.value("sortOrder"_L1).toString(), u"name"_s);
        const QJsonArray items = root.value("favourites"_L1).toArray();
        QCOMPARE(items.size(), 4);
        QCOMPARE(items.at(0).toObject().value("colour"_L1).toString(), u"red"_s);
        QCOMPARE(items.at(1).toObject().value("key"_L1).toString(), u"http://127.0.0.1/2"_s);
        QCOMPARE(items.at(2).toObject().value("name"_L1).toString(), u"no key, from a later format"_s);
        QCOMPARE(items.at(3).toInt(), 42);
    }

    void unreadableFilesAreSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("isFolder");
        QTest::newRow("not JSON") << QByteArray("{\"version\": 1, \"volume\": ") << false;
        QTest::newRow("an array") << QByteArray("[1, 2]") << false;
        QTest::newRow("no version") << QByteArray("{\"volume\": 0.5}") << false;
        QTest::newRow("version zero") << QByteArray("{\"version\": 0}") << false;
        QTest::newRow("version text") << QByteArray("{\"version\": \"1\"}") << false;
        QTest::newRow("cut short") << QByteArray("{\"version\": 1, \"volume\": 0.5, \"mut") << false;
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{}", 5) << false;
        QTest::newRow("a folder") << QByteArray() << true;
    }

    void unreadableFilesAreSetAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, isFolder);
        const QString path = StateFolders::filePath(StateFolders::Kind::settings, u"settings.json"_s).value();
        if (isFolder)
            QVERIFY(QDir().mkpath(path + u"/inside"_s));
        else
            writeBytes(path, content);
        {
            PlayerSettings settings;
            QVERIFY(!settings.file().problem().isNull());
            QVERIFY2(settings.file().problem().contains(u"settings.json.bad"_s),
                     qPrintable(settings.file().problem()));
            QCOMPARE(settings.volume(), 1.0);
            settings.setVolume(0.5, false);
        }
        QVERIFY(QFileInfo::exists(path + u".bad"_s));
        if (!isFolder) {
            QFile aside(path + u".bad"_s);
            QVERIFY(aside.open(QIODevice::ReadOnly));
            QCOMPARE(aside.readAll(), content);
        }
        PlayerSettings settings;
        QVERIFY(settings.file().problem().isNull());
        QCOMPARE(settings.volume(), 0.5);
    }

    void aHandEditWhileRunningIsKept()
    {
        Favourites favourites;
        favourites.setFavourite(channel(u"Ours"_s, u"http://127.0.0.1/ours"_s), true);
        favourites.file().writeNow();
        const QString path = libraryFile(u"favourites.json"_s);
        // Another hand (an editor, a second copy of the player) changes the file: one of its own.
        QThread::msleep(20);
        QJsonObject root = readJson(path);
        QJsonArray items = root.value("favourites"_L1).toArray();
        items.append(QJsonObject{{"key"_L1, u"theirs"_s}, {"name"_L1, u"Theirs"_s}});
        root.insert("favourites"_L1, items);
        writeBytes(path, QJsonDocument(root).toJson());
        QSignalSpy changed(&favourites, &Favourites::favouritesChanged);

        favourites.setFavourite(channel(u"Later"_s, u"http://127.0.0.1/later"_s), true);
        favourites.file().writeNow();
        QVERIFY(favourites.contains(u"theirs"_s));
        QVERIFY(changed.count() >= 2);
        QStringList keys;
        for (const QJsonValue &item : readJson(path).value("favourites"_L1).toArray())
            keys << item.toObject().value("key"_L1).toString();
        QCOMPARE(keys, (QStringList{u"http://127.0.0.1/ours"_s, u"theirs"_s, u"http://127.0.0.1/later"_s}));
    }

    void killedWriteLeavesAWholeFile()
    {
        const QString path = libraryFile(u"favourites.json"_s);
        for (int attempt = 0; attempt < 6; ++attempt) {
            QProcess writer;
            writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QLatin1StringView(writerLoopVariable), u"1"_s);
            writer.setProcessEnvironment(environment);
            writer.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(writer.waitForStarted());
            QByteArray output;
            QTRY_VERIFY_WITH_TIMEOUT((output += writer.readAllStandardOutput()).contains("ready") ||
                                         writer.state() != QProcess::Running,
                                     20000);
            QCOMPARE(writer.state(), QProcess::Running);
            QTest::qWait(QRandomGenerator::global()->bounded(5, 400));
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished());

            const QJsonObject root = readJson(path);
            QCOMPARE(root.value("version"_L1).toInt(), Favourites::version);
            QCOMPARE(root.value("favourites"_L1).toArray().size() % 2000, 0);
            Favourites favourites;
            QVERIFY(favourites.file().problem().isNull());
            QVERIFY(favourites.favourites().size() >= 2000);
            QFile::remove(path);
        }
    }

private:
    std::optional<QTemporaryDir> home_;
};

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(writerLoopVariable))
        return writeFavouritesUntilKilled();
    StateFilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_statefiles.moc"
