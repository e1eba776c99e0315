/*
 * Loads the main QML file from the resources and checks that its single root object is a window
 * that appears with the title used while no media is open.
 */
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Tavrin_UiPlugin)

using namespace Qt::StringLiterals;

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void opensTitledWindow();
};

void TestMainWindow::opensTitledWindow()
{
    QQmlApplicationEngine engine;
    engine.load(QUrl(u"qrc:/qt/qml/Tavrin/Ui/Main.qml"_s));
    // A failed load leaves no root object, and front() below needs one.
    QCOMPARE(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().front());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->title(), u"No Media Selected"_s);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
