#include "pictureconversion.h"
#include "playerlayerview.h"
#include "playersurfaceregistry.h"
#include "preparedrendercontext.h"
#include "scenegraphsetup.h"
#include "testmpvplayer.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tavrin_PresentationPlugin)

using namespace Qt::StringLiterals;

// A render context made before any window: the core opens its file on it, and the window's picture
// takes it over.
class TestPreparedRenderContext : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void conversionForRenderer_data();
    void conversionForRenderer();
    void fileOpensBeforeTheWindowAndShowsInIt();
    void contextNotTakenGoesBeforeTheCore();
    void openGLConversionPreparesNothing();

private:
    QTemporaryDir directory_;
    QString redVideo_;
    // Where the layer view enters itself.
    PlayerSurfaceRegistry registry_;
};

void TestPreparedRenderContext::initTestCase()
{
    registry_.install();
    QVERIFY(directory_.isValid());
    redVideo_ = directory_.filePath(u"red.mp4"_s);
    QVERIFY(generateTestVideo(redVideo_, u"color=c=red:s=320x180[out0]"_s, 2, 10));
}

void TestPreparedRenderContext::cleanup()
{
    qunsetenv("TAVRIN_PICTURE_CONVERSION");
}

void TestPreparedRenderContext::conversionForRenderer_data()
{
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<PictureConversion>("expected");

    using C = PictureConversion;
    QTest::newRow("llvmpipe") << QByteArray() << "llvmpipe (LLVM 15.0.6, 256 bits)"_ba << C::software;
    QTest::newRow("softpipe") << QByteArray() << "softpipe"_ba << C::software;
    QTest::newRow("the software rasterizer, any case")
        << QByteArray() << "Software Rasterizer"_ba << C::software;
    QTest::newRow("a graphics processor") << QByteArray() << "Mesa Intel(R) UHD Graphics 620"_ba << C::openGL;
    QTest::newRow("no name") << QByteArray() << QByteArray() << C::openGL;
    QTest::newRow("chosen software on a graphics processor")
        << "software"_ba
        << "NVIDIA GeForce GTX 1650/PCIe/SSE2"_ba << C::software;
    QTest::newRow("chosen opengl on llvmpipe") << "opengl"_ba
                                               << "llvmpipe (LLVM 15.0.6)"_ba << C::openGL;
    QTest::newRow("an unknown choice is no choice") << "vulkan"_ba
                                                    << "llvmpipe"_ba << C::software;
}

void TestPreparedRenderContext::conversionForRenderer()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, renderer);
    QFETCH(PictureConversion, expected);
    if (!chosen.isEmpty())
        qputenv("TAVRIN_PICTURE_CONVERSION", chosen);
    QCOMPARE(pictureConversionFor(renderer), expected);
}

void TestPreparedRenderContext::fileOpensBeforeTheWindowAndShowsInIt()
{
    // Qt Quick's software scene graph always converts in software; this machine's OpenGL is llvmpipe,
    // where the probe alone finds the conversion software.
    TestMpvPlayer player;
    auto prepared = std::make_unique<PreparedRenderContext>(player.mpvHandle());
    QVERIFY(prepared->isPrepared());
    // Only one core's context waits at a time.
    TestMpvPlayer other;
    QVERIFY(!PreparedRenderContext(other.mpvHandle()).isPrepared());

    // mpv's video output opens only on a render context: the picture's size shows it did.
    player.load(redVideo_, true);
    QTRY_VERIFY(!player.presentationSize().isEmpty());

    {
        QQmlEngine engine;
        QQuickWindow window;
        window.resize(320, 180);
        QQmlComponent component(&engine);
        component.setData("import Tavrin.Presentation\nPlayerLayerView {}", QUrl());
        std::unique_ptr<PlayerLayerView> layer(qobject_cast<PlayerLayerView *>(component.create()));
        QVERIFY2(layer, qPrintable(component.errorString()));
        layer->setParentItem(window.contentItem());
        layer->setSize(window.size());
        layer->setPlayer(&player);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(player.isRenderContextReady());
        // The frame decoded before the window existed is on screen, and the context is the picture's.
        const auto showsRed = [&window] {
            const QColor colour = window.grabWindow().pixelColor(160, 90);
            return colour.red() > 170 && colour.green() < 80 && colour.blue() < 80;
        };
        QTRY_VERIFY(showsRed());
        QCOMPARE(PreparedRenderContext::take(player.mpvHandle()), nullptr);
        layer.reset();
    }
    // The picture freed the context with the window; the object has nothing left to free.
    prepared.reset();
}

void TestPreparedRenderContext::contextNotTakenGoesBeforeTheCore()
{
    auto player = std::make_unique<TestMpvPlayer>();
    auto prepared = std::make_unique<PreparedRenderContext>(player->mpvHandle());
    QVERIFY(prepared->isPrepared());
    player->load(redVideo_, false);
    QTRY_VERIFY(!player->presentationSize().isEmpty());
    // Another core's picture finds nothing for it.
    TestMpvPlayer other;
    QCOMPARE(PreparedRenderContext::take(other.mpvHandle()), nullptr);
    // Freed while the core plays; the core then ends as usual.
    prepared.reset();
    player.reset();
    // The slot is free again.
    TestMpvPlayer next;
    QVERIFY(PreparedRenderContext(next.mpvHandle()).isPrepared());
}

void TestPreparedRenderContext::openGLConversionPreparesNothing()
{
    if (isSoftwareSceneGraph())
        QSKIP("the software scene graph converts in software whatever the choice");
    qputenv("TAVRIN_PICTURE_CONVERSION", "opengl");
    TestMpvPlayer player;
    const PreparedRenderContext prepared(player.mpvHandle());
    QVERIFY(!prepared.isPrepared());
    QCOMPARE(PreparedRenderContext::take(player.mpvHandle()), nullptr);
}

int main(int argc, char *argv[])
{
    useChosenSceneGraph();
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TestPreparedRenderContext test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_preparedrendercontext.moc"
