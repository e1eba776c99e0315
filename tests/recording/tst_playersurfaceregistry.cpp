/*
 * Checks which player view the shared registry names as the one to record while views are made,
 * updated and destroyed. The views are real PlayerLayerView items made from QML, and they enter
 * and remove their hosting view themselves. The last one made or refreshed wins, and a view that
 * goes away may clear only its own entry. initTestCase has to install the registry before a view
 * is made.
 */
#include "playerhostingview.h"
#include "playerlayerview.h"
#include "playersurfaceregistry.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QTest>

#include <memory>

// Pulls in the statically linked QML module; without it the import in makeLayerView would not
// resolve.
Q_IMPORT_QML_PLUGIN(Tavrin_PresentationPlugin)

class TestPlayerSurfaceRegistry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs after every test function, so a surface left by one does not reach the next.
    void cleanup();
    void makingAndUpdatingRegisterTheView();
    void tearingDownAnOlderViewKeepsTheNewerOne();
    void tearingDownTheRegisteredViewClearsIt();
    void releasedViewReadsAsEmpty();

private:
    std::unique_ptr<PlayerLayerView> makeLayerView();

    // The registry the views enter themselves in, installed as the application shell installs its own.
    PlayerSurfaceRegistry registry_;
    // Has to outlive the views it makes; the tests hold those in local variables only.
    QQmlEngine engine_;
};

void TestPlayerSurfaceRegistry::initTestCase()
{
    registry_.install();
}

std::unique_ptr<PlayerLayerView> TestPlayerSurfaceRegistry::makeLayerView()
{
    QQmlComponent component(&engine_);
    component.setData("import Tavrin.Presentation\nPlayerLayerView {}", QUrl());
    // The cast gives null if the QML fails to load or makes another type, so the caller gets an
    // empty pointer.
    return std::unique_ptr<PlayerLayerView>(qobject_cast<PlayerLayerView *>(component.create()));
}

void TestPlayerSurfaceRegistry::cleanup()
{
    PlayerSurfaceRegistry::shared().setSurface(nullptr);
}

void TestPlayerSurfaceRegistry::makingAndUpdatingRegisterTheView()
{
    QCOMPARE(PlayerSurfaceRegistry::shared().surface(), nullptr);
    auto first = makeLayerView();
    QVERIFY(first && first->hostingView());
    QCOMPARE(PlayerSurfaceRegistry::shared().surface(), first->hostingView());

    auto second = makeLayerView();
    QCOMPARE(PlayerSurfaceRegistry::shared().surface(), second->hostingView());
    // An update of the first view takes the registration back.
    first->refresh();
    QCOMPARE(PlayerSurfaceRegistry::shared().surface(), first->hostingView());
    QCOMPARE(PlayerSurfaceRegistry::shared().surface()->recordingView(), first->hostingView());
}

void TestPlayerSurfaceRegistry::tearingDownAnOlderViewKeepsTheNewerOne()
{
    auto older = makeLayerView();
    auto newer = makeLayerView();
    // The older view is no longer registered, so its teardown must not wipe out the newer one's
    // entry.
    older.reset();
    QCOMPARE(PlayerSurfaceRegistry::shared().surface(), newer->hostingView());
}

void TestPlayerSurfaceRegistry::tearingDownTheRegisteredViewClearsIt()
{
    auto older = makeLayerView();
    auto newer = makeLayerView();
    newer.reset();
    // The registry does not fall back to the older view, although that one is still alive; it
    // returns only through a refresh.
    QCOMPARE(PlayerSurfaceRegistry::shared().surface(), nullptr);
    // Clearing for a view that is not registered changes nothing.
    older->refresh();
    PlayerHostingView stranger;
    PlayerSurfaceRegistry::shared().clearSurfaceIfShowing(&stranger);
    QCOMPARE(PlayerSurfaceRegistry::shared().surface(), older->hostingView());
}

void TestPlayerSurfaceRegistry::releasedViewReadsAsEmpty()
{
    auto view = std::make_unique<PlayerHostingView>();
    PlayerSurfaceRegistry::shared().setSurface(view.get());
    QCOMPARE(PlayerSurfaceRegistry::shared().surface(), view.get());
    // No clearing call is made here: after the view is destroyed, surface() must give null and not
    // a dangling pointer.
    view.reset();
    QCOMPARE(PlayerSurfaceRegistry::shared().surface(), nullptr);
}

QTEST_MAIN(TestPlayerSurfaceRegistry)
#include "tst_playersurfaceregistry.moc"
