#include "fakeplayerengine.h"
#include "fakes.h"
#include "installedregistries.h"
#include "manualscheduler.h"
#include "playerhostingview.h"
#include "playermodel.h"
#include "playernotifications.h"
#include "playersurfaceregistry.h"
#include "playervideosource.h"
#include "scenegraphsetup.h"
#include "videoservicestandin.h"
#include "webplayerenvironment.h"
#include "youtubehostingview.h"
#include "youtubeplayerregistry.h"
#include "youtubeplayerview.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlExtensionPlugin>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotask.h>

Q_IMPORT_QML_PLUGIN(Tavrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tavrin_PresentationPlugin)

using namespace Qt::StringLiterals;

namespace {

constexpr int pageTimeout = 15000;

// A player model on a fake media engine whose web player commands go, as in the product, through
// the installed registry in which the web player's view enters itself; the notifications the
// surface is handed.
struct PlayerFixture {
    InstalledRegistries registries;
    PlayerNotifications notifications;
    ManualScheduler scheduler;
    FakeFileChooser chooser;
    std::unique_ptr<PlayerModel> model = std::make_unique<PlayerModel>(
        std::make_unique<FakePlayerEngine>(),
        PlayerModelServices{&scheduler, &chooser, nullptr, &registries.webPlayer, {}});
};

} // namespace

// The web player in the real player surface, in a real QtWebEngine view, with its page pointed at a
// stand-in for the service's player API served from 127.0.0.1; the player model is real, on a fake
// media engine.
class TestYouTubePlayerView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void playsAndTakesTheTransport();
    void reloadsOnlyForOtherContent();
    void clickPostsAndReachesThePage();
    void leavingTheContentGivesTheSurfaceBack();

private:
    // The surface's web player, once it exists.
    YouTubePlayerView *webPlayer() const;
    // Opens `address` in the model and waits until the page's player is created and started and the
    // stand-in has tried its sound.
    void openAndWaitForPlay(const QString &address);

    VideoServiceStandIn service;
    std::unique_ptr<PlayerFixture> fixture;
    std::unique_ptr<QQuickView> view;
};

void TestYouTubePlayerView::initTestCase()
{
    QVERIFY(service.isListening());
    YouTubePlayerView::setPageSettings({service.origin(), service.scriptURL()});
}

void TestYouTubePlayerView::init()
{
    service.forgetRecords();
    fixture = std::make_unique<PlayerFixture>();
    view = std::make_unique<QQuickView>();
    view->setInitialProperties(
        {{u"model"_s, QVariant::fromValue(static_cast<QObject *>(fixture->model.get()))},
         {u"notifications"_s, QVariant::fromValue(static_cast<QObject *>(&fixture->notifications))}});
    view->setSource(QUrl(u"qrc:/qt/qml/Tavrin/Ui/PlayerSurface.qml"_s));
    QCOMPARE(view->status(), QQuickView::Ready);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(640, 360);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
}

void TestYouTubePlayerView::cleanup()
{
    view.reset();
    fixture.reset();
}

YouTubePlayerView *TestYouTubePlayerView::webPlayer() const
{
    return view->rootObject()->findChild<YouTubePlayerView *>(u"webPlayer"_s);
}

void TestYouTubePlayerView::openAndWaitForPlay(const QString &address)
{
    const int played = service.count(u"playVideo"_s);
    const int media = service.count(u"media"_s);
    QCoro::waitFor(fixture->model->openRemote(address, std::nullopt));
    QTRY_COMPARE_WITH_TIMEOUT(service.count(u"playVideo"_s), played + 1, pageTimeout);
    // The stand-in's own sound has been tried too, so no record of this page is still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(service.count(u"media"_s), media + 1, pageTimeout);
}

void TestYouTubePlayerView::playsAndTakesTheTransport()
{
    openAndWaitForPlay(u"https://www.youtube.com/watch?v=abc123"_s);
    YouTubePlayerView *player = webPlayer();
    QVERIFY(player);

    // Created once with the page's options, then started by its ready handler; media starts without
    // a user gesture.
    const QList<QJsonArray> created = service.records();
    QCOMPARE(service.recordNames(), (QStringList{u"Player"_s, u"playVideo"_s, u"media"_s}));
    QCOMPARE(created[2][1].toString(), u"playing"_s);
    QCOMPARE(created[0][1].toString(), u"player"_s);
    const QJsonObject options = created[0][2].toObject();
    QCOMPARE(options[u"videoId"_s].toString(), u"abc123"_s);
    QCOMPARE(options[u"width"_s].toString(), u"100%"_s);
    QCOMPARE(options[u"height"_s].toString(), u"100%"_s);
    QCOMPARE(created[0][3].toString(), u"function"_s);
    const QJsonObject vars = options[u"playerVars"_s].toObject();
    QCOMPARE(vars.keys(), (QStringList{u"autoplay"_s, u"controls"_s, u"enablejsapi"_s, u"origin"_s,
                                       u"playsinline"_s, u"rel"_s}));
    QCOMPARE(vars[u"autoplay"_s].toInt(), 1);
    QCOMPARE(vars[u"controls"_s].toInt(), 1);
    QCOMPARE(vars[u"playsinline"_s].toInt(), 1);
    QCOMPARE(vars[u"rel"_s].toInt(), 0);
    QCOMPARE(vars[u"enablejsapi"_s].toInt(), 1);
    QCOMPARE(vars[u"origin"_s].toString(), service.origin());

    // The web view is the recordable surface, all of it.
    PlayerRecordingSurface *surface = fixture->registries.surfaces.surface();
    QCOMPARE(surface, static_cast<PlayerRecordingSurface *>(player->hostingView()));
    QCOMPARE(surface->recordingRectInView(), QRectF(0, 0, 640, 360));
    QCOMPARE(fixture->registries.webPlayer.webView(), static_cast<QObject *>(player->hostingView()));

    // The transport reaches the page in order: toggle (playing → pause), 10 s back from 4 s (to 0,
    // seeking ahead allowed), a volume (unmuted first), mute.
    fixture->model->togglePlayback();
    fixture->model->skip(-10);
    fixture->model->setVolume(0.35);
    fixture->model->toggleMute();
    const QList<QJsonArray> expected = {
        {u"pauseVideo"_s}, {u"seekTo"_s, 0, true}, {u"unMute"_s}, {u"setVolume"_s, 35}, {u"mute"_s},
    };
    QTRY_COMPARE_WITH_TIMEOUT(service.recordsAfter(3).size(), expected.size(), pageTimeout);
    QCOMPARE(service.recordsAfter(3), expected);
}

void TestYouTubePlayerView::reloadsOnlyForOtherContent()
{
    openAndWaitForPlay(u"https://www.youtube.com/watch?v=abc123&list=PL1"_s);
    YouTubePlayerView *player = webPlayer();
    QVERIFY(player);
    QCOMPARE(service.count(u"Player"_s), 1);
    QCOMPARE(service.records()[0][2][u"playerVars"_s][u"list"_s].toString(), u"PL1"_s);

    // Updates with the same content: refreshes, the same link again, other display inputs.
    player->refresh();
    QCoro::waitFor(fixture->model->openRemote(u"https://youtu.be/abc123?list=PL1"_s, std::nullopt));
    view->rootObject()->setProperty("isFullScreen", true);
    view->rootObject()->setProperty("portraitMode", 2);
    QTest::qWait(500);
    QCOMPARE(webPlayer(), player);
    QCOMPARE(service.count(u"Player"_s), 1);
    // The hidden native view, updated meanwhile, has left the recordable surface to the web view.
    QCOMPARE(fixture->registries.surfaces.surface(),
             static_cast<PlayerRecordingSurface *>(player->hostingView()));

    // Another playlist for the same video is other content: a new page.
    openAndWaitForPlay(u"https://www.youtube.com/watch?v=abc123&list=PL2"_s);
    QCOMPARE(service.count(u"Player"_s), 2);
    const QJsonObject vars =
        service.records()[service.recordNames().lastIndexOf(u"Player"_s)][2][u"playerVars"_s].toObject();
    QCOMPARE(vars[u"listType"_s].toString(), u"playlist"_s);
    QCOMPARE(vars[u"list"_s].toString(), u"PL2"_s);
}

void TestYouTubePlayerView::clickPostsAndReachesThePage()
{
    openAndWaitForPlay(u"https://www.youtube.com/watch?v=abc123"_s);
    // The page shows (the stand-in's player is green) from edge to edge; a page takes input only once
    // it has drawn.
    QTRY_VERIFY_WITH_TIMEOUT(VideoServiceStandIn::showsPlayer(view->grabWindow(), QRect(2, 2, 636, 356)),
                             pageTimeout);

    QSignalSpy clicks(&fixture->notifications, &PlayerNotifications::playerSurfaceClicked);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(320, 180));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.first().first().value<QWindow *>(), view.get());
    QTRY_COMPARE_WITH_TIMEOUT(service.count(u"mousedown"_s), 1, pageTimeout);
}

void TestYouTubePlayerView::leavingTheContentGivesTheSurfaceBack()
{
    openAndWaitForPlay(u"https://www.youtube.com/watch?v=abc123"_s);
    QPointer<YouTubeHostingView> hosting = webPlayer()->hostingView();

    fixture->model->play(QUrl::fromLocalFile(u"/media/a.mp4"_s), u"a.mp4"_s, false);
    // The native view, hidden until now, is the recordable surface again at once, before anything
    // else runs.
    PlayerRecordingSurface *surface = fixture->registries.surfaces.surface();
    QVERIFY(surface);
    QVERIFY(qobject_cast<PlayerHostingView *>(surface->recordingView()));
    QVERIFY(surface->recordingView()->isVisible());

    // The web view is dismantled and released, which ends the page.
    QTRY_VERIFY(!hosting);
    QVERIFY(!webPlayer());
    QVERIFY(!fixture->registries.webPlayer.webView());
    QCOMPARE(fixture->registries.surfaces.surface(), surface);

    // Script calls now go nowhere, silently.
    const int before = service.records().size();
    fixture->model->togglePlayback();
    QTest::qWait(300);
    QCOMPARE(service.records().size(), before);
}

int main(int argc, char *argv[])
{
    useChosenSceneGraph();
    prepareWebPlayer();
    QGuiApplication app(argc, argv);
    TestYouTubePlayerView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_youtubeplayerview.moc"
