/*
 * Opens playlists from a local HTTP server in a real player model on a fake player and checks what
 * the channel rows, the search and the guide panel make of an XMLTV guide. initTestCase() sets the
 * environment and registers one guide and two lists: one list names the guide in its header, the
 * other does not. Each test then builds its own fixture and panel, fixes the guide's clock, opens
 * a list and waits for the guide to arrive. The server, the network manager and the temporary
 * folder are shared by the tests.
 */
#include "guidefixtures.h"
#include "guidetime.h"
#include "localhttpserver.h"
#include "modelfixture.h"
#include "networkpanelmodel.h"
#include "savedplaylists.h"

#include <QAbstractItemModelTester>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <ctime>

using namespace GuideFixtures;

// The channel list with a guide: each row's title on now and progress, its tooltip, the search that
// also finds the title on now (and stops when the user turns it off), and the panel's channel.
class ChannelGuideTest : public QObject {
    Q_OBJECT

    LocalHttpServer server_;
    QNetworkAccessManager network_;
    QTemporaryDir home_;

    static QStringList rowNames(const ChannelListModel &channels)
    {
        QStringList names;
        for (int row = 0; row < channels.rowCount(); ++row) {
            names << channels.data(channels.index(row), ChannelListModel::NameRole).toString();
        }
        return names;
    }

private slots:
    void initTestCase()
    {
        // The tooltip checked below contains a time of day, so the zone is fixed; tzset() makes
        // the C library take up the variable.
        qputenv("TZ", "UTC");
        tzset();
        // Cache and data paths lead into the temporary folder, so a run does not depend on files
        // left in the user's own.
        qputenv("XDG_CACHE_HOME", home_.filePath("cache").toUtf8());
        qputenv("XDG_DATA_HOME", home_.filePath("data").toUtf8());
        // No guide is named here; the second test supplies its address through the saved list.
        server_.setResponse("/bare.m3u", {200,
                                          "#EXTM3U\n#EXTINF:-1,BBC One\nhttp://127.0.0.1:1/one.ts\n"
                                          "#EXTINF:-1,Other\nhttp://127.0.0.1:1/two.ts\n",
                                          "audio/x-mpegurl"});
        server_.setResponse(
            "/guide.xml",
            {200,
             document(channel("bbc1.uk", "BBC One") +
                      programme("bbc1.uk", "20261230110000", "20261230123000", "News at Six", "Headlines.") +
                      programme("bbc1.uk", "20261230123000", "20261230130000", "Weather"))});
        // The header's url-tvg names the guide. The first row's tvg-name equals the guide's
        // channel name "BBC One", which its shown name "BBC One HD" does not.
        server_.setResponse("/list.m3u",
                            {200,
                             "#EXTM3U url-tvg=\"" + server_.url("/guide.xml").toEncoded() +
                                 "\"\n#EXTINF:-1 tvg-name=\"BBC One\",BBC One HD\n"
                                 "http://127.0.0.1:1/one.ts\n#EXTINF:-1,Other\nhttp://127.0.0.1:1/two.ts\n",
                             "audio/x-mpegurl"});
    }

    void rowsShowWhatIsOnAndSearchFindsIt()
    {
        ModelFixture f(&network_);
        NetworkPanelModel panel(*f.model, f.scheduler);
        ProgrammeGuide &guide = *panel.guide();
        // Noon lies inside News at Six, which runs from 11:00 to 12:30, with Weather next.
        guide.setClock([] { return *parseXmltvTime("20261230120000"); });
        ChannelListModel &channels = *panel.channels();
        QAbstractItemModelTester tester(&channels);
        QCoro::waitFor(f.model->openRemote(server_.url("/list.m3u").toString(), std::nullopt));
        // The wait above covers opening the list; the guide may come in later, so this keeps the
        // event loop running until it has.
        QTRY_VERIFY(guide.hasGuide());

        const auto data = [&](int row, int role) {
            return channels.data(channels.index(row), role);
        };
        QCOMPARE(data(0, ChannelListModel::GuideTitleRole).toString(), QStringLiteral("News at Six"));
        // One hour of an hour and a half has gone by at 12:00.
        QCOMPARE(data(0, ChannelListModel::GuideProgressRole).toDouble(), 1.0 / 1.5);
        QVERIFY(data(0, ChannelListModel::ToolTipRole).toString().contains("Next: 12:30  Weather"));
        // The guide has no channel for this row: its title is empty, its progress is -1 and its
        // tooltip holds the name alone.
        QCOMPARE(data(1, ChannelListModel::GuideTitleRole).toString(), QString());
        QCOMPARE(data(1, ChannelListModel::GuideProgressRole).toDouble(), -1.0);
        QCOMPARE(data(1, ChannelListModel::ToolTipRole).toString(), QStringLiteral("Play \u2068Other\u2069"));

        // No channel name contains this text, only the title on now, so the switch below decides
        // whether the row is found.
        channels.setChannelSearch("news at");
        QCOMPARE(rowNames(channels), QStringList{"BBC One HD"});
        guide.setSearchesTitles(false);
        QCOMPARE(rowNames(channels), QStringList());
        guide.setSearchesTitles(true);
        QCOMPARE(rowNames(channels), QStringList{"BBC One HD"});
        channels.setChannelSearch("");

        // Nothing plays and nothing is selected: the panel opens on the first row.
        panel.openProgrammeGuide(-1);
        QCOMPARE(guide.panel()->channelName(), QStringLiteral("BBC One HD"));
        QCOMPARE(guide.panel()->rowCount(), 2);
        panel.openProgrammeGuide(1);
        QCOMPARE(guide.panel()->channelName(), QStringLiteral("Other"));
        QCOMPARE(guide.panel()->rowCount(), 0);
    }

    void theGuideAddressOfASavedListIsReadToo()
    {
        ModelFixture f(&network_);
        // Declared before the panel, which is given a pointer to it, and so destroyed after it.
        SavedPlaylists playlists;
        NetworkPanelModel panel(*f.model, f.scheduler);
        ProgrammeGuide &guide = *panel.guide();
        guide.setClock([] { return *parseXmltvTime("20261230120000"); });
        panel.setSavedPlaylists(&playlists);
        const QString list = server_.url("/bare.m3u").toString();
        QCoro::waitFor(f.model->openRemote(list, std::nullopt));
        QCOMPARE(panel.channels()->rowCount(), 2);
        QVERIFY(!guide.hasGuideAddress());
        // Remembering the list alone brings no guide address; only setGuideAddress() below does.
        playlists.remember(list, "Bare", 2, false);
        QVERIFY(!guide.hasGuideAddress());

        // "Set Guide Address…" on the saved list.
        playlists.setGuideAddress(list, server_.url("/guide.xml").toString());
        QVERIFY(guide.hasGuideAddress());
        QTRY_VERIFY(guide.hasGuide());
        QCOMPARE(guide.nowTitle(0), QStringLiteral("News at Six"));
        // What the saved lists still have to write goes now, while they are whole.
        playlists.file().writeNow();
    }
};

QTEST_GUILESS_MAIN(ChannelGuideTest)
#include "tst_channelguide.moc"
