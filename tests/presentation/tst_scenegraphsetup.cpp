/*
 * Checks the decision of sceneGraphFor as a table: each row gives four text settings and whether a
 * render node exists, and the test body runs once per row. The inputs are passed as plain values,
 * so no row depends on the real environment or hardware.
 */
#include "scenegraphsetup.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Which scene graph the windows draw with, from the environment and the machine.
class TestSceneGraphSetup : public QObject {
    Q_OBJECT

private slots:
    void sceneGraphForInputs_data();
    void sceneGraphForInputs();
};

void TestSceneGraphSetup::sceneGraphForInputs_data()
{
    // Four columns share one type, so values swapped between them in a row still compile and pass
    // the type check; keep each row in this order.
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<QByteArray>("quickBackend");
    QTest::addColumn<QByteArray>("rhiBackend");
    QTest::addColumn<QByteArray>("pictureConversion");
    QTest::addColumn<bool>("hasRenderNode");
    QTest::addColumn<SceneGraph>("expected");

    using S = SceneGraph;
    const QByteArray none;
    QTest::newRow("no graphics processor") << none << none << none << none << false << S::software;
    QTest::newRow("a graphics processor") << none << none << none << none << true << S::openGL;
    // The render node flag is set against the expected result, so only the choice can produce
    // openGL here.
    QTest::newRow("chosen opengl without one") << "opengl"_ba << none << none << none << false << S::openGL;
    QTest::newRow("chosen software with one, any case")
        << "Software"_ba << none << none << none << true << S::software;
    QTest::newRow("an unknown choice is no choice")
        << "vulkan"_ba << none << none << none << false << S::software;
    QTest::newRow("Qt's software backend") << none << "software"_ba << none << none << true << S::software;
    QTest::newRow("Qt's other backend") << none << "rhi"_ba << none << none << false << S::openGL;
    QTest::newRow("Qt's graphics interface") << none << none << "opengl"_ba << none << false << S::openGL;
    // The two settings disagree, which pins their precedence.
    QTest::newRow("the player's choice before Qt's") << "opengl"_ba
                                                     << "software"_ba << none << none << false << S::openGL;
    QTest::newRow("the picture converted through OpenGL")
        << none << none << none << "opengl"_ba << false << S::openGL;
    // Converting the picture in software does not pull the scene graph to software when a render
    // node exists.
    QTest::newRow("the picture converted in software")
        << none << none << none << "software"_ba << true << S::openGL;
}

void TestSceneGraphSetup::sceneGraphForInputs()
{
    QFETCH(QByteArray, chosen);
    QFETCH(QByteArray, quickBackend);
    QFETCH(QByteArray, rhiBackend);
    QFETCH(QByteArray, pictureConversion);
    QFETCH(bool, hasRenderNode);
    QFETCH(SceneGraph, expected);
    // The braces fill the inputs by position, so this order must match the parameter's fields.
    QCOMPARE(sceneGraphFor({chosen, quickBackend, rhiBackend, pictureConversion, hasRenderNode}), expected);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSceneGraphSetup)
#include "tst_scenegraphsetup.moc"
