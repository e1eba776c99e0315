#include "statefolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// The state folders under a private HOME: made owner-only on first need, files written whole or not
// at all, bad files moved aside.
class StateFoldersTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        home.emplace();
        QVERIFY(home->isValid());
        qputenv("XDG_CONFIG_HOME", home->filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home->filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", home->filePath("cache").toUtf8());
    }

    void foldersAreMadeOwnerOnly_data()
    {
        QTest::addColumn<StateFolders::Kind>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("settings") << StateFolders::Kind::settings << "config/tavrin-media-player";
        QTest::newRow("library") << StateFolders::Kind::library << "data/tavrin-media-player";
        QTest::newRow("cache") << StateFolders::Kind::cache << "cache/tavrin-media-player";
    }

    void foldersAreMadeOwnerOnly()
    {
        QFETCH(StateFolders::Kind, kind);
        QFETCH(QString, expected);
        const std::optional<QString> path = StateFolders::filePath(kind, QStringLiteral("logos/a/b.png"));
        QVERIFY(path);
        QCOMPARE(*path, home->filePath(expected + "/logos/a/b.png"));
        for (const QString &folder : {expected, expected + "/logos", expected + "/logos/a"}) {
            const QFileInfo info(home->filePath(folder));
            QVERIFY2(info.isDir(), qPrintable(folder));
            QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther |
                                           QFile::WriteGroup | QFile::WriteOther),
                     QFile::Permissions());
        }
    }

    void aFileInTheWayIsReported()
    {
        QVERIFY(QDir().mkpath(home->filePath("cache")));
        QFile blocker(home->filePath("cache/tavrin-media-player"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString error;
        QVERIFY(!StateFolders::folder(StateFolders::Kind::cache, &error));
        QVERIFY(error.contains("not a folder"));
    }

    void writesReplaceTheWholeFileOwnerOnly()
    {
        const QString path = *StateFolders::filePath(StateFolders::Kind::library, "state.json");
        QVERIFY(StateFolders::writeAtomically(path, "first version, longer than the second"));
        QVERIFY(StateFolders::writeAtomically(path, "second"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("second"));
        QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        // Nothing of the temporary file is left beside it.
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{"state.json"});
    }

    void aFailedWriteLeavesTheOldFile()
    {
        const QString path = *StateFolders::filePath(StateFolders::Kind::library, "state.json");
        QVERIFY(StateFolders::writeAtomically(path, "old"));
        // A folder where the file should go cannot be replaced by a rename, whoever runs this.
        const QString folderInTheWay = *StateFolders::filePath(StateFolders::Kind::library, "taken");
        QVERIFY(QDir().mkpath(folderInTheWay + "/inside"));
        QString error;
        QVERIFY(!StateFolders::writeAtomically(folderInTheWay, "new", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(folderInTheWay + "/inside").isDir());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old"));
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList{"state.json"});
    }

    void badFilesAndFoldersAreMovedAside()
    {
        const QString path = *StateFolders::filePath(StateFolders::Kind::settings, "settings.json");
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        QVERIFY(StateFolders::moveAside(path));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(QFileInfo(path + ".bad").isDir());

        QVERIFY(StateFolders::writeAtomically(path, "{ cut sh"));
        QVERIFY(StateFolders::moveAside(path)); // replaces the older .bad
        QVERIFY(!QFileInfo::exists(path));
        QFile aside(path + ".bad");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("{ cut sh"));
    }

private:
    std::optional<QTemporaryDir> home;
};

QTEST_GUILESS_MAIN(StateFoldersTest)
#include "tst_statefolders.moc"
