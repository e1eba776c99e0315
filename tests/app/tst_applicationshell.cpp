#include "accessibletree.h"
#include "applicationshell.h"
#include "modelfixture.h"
#include "playbackmenumodel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

// The shell around the window: command-line files, the menu labels, and the whole window built
// in-process on a fake player, as assistive tools see it.
class TestApplicationShell : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void launchURL_data();
    void launchURL();
    void menuLabelsFollowTheModel();
    void everyControlIsNamedForAssistiveTools();
    void messagesReadAsStaticText();
};

void TestApplicationShell::initTestCase()
{
    configureApplication();
}

void TestApplicationShell::launchURL_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QUrl>("url");
    QTest::newRow("none") << QStringList{} << QUrl();
    QTest::newRow("relative path") << QStringList{u"clips/a b.mp4"_s}
                                   << QUrl::fromLocalFile(u"/home/u/clips/a b.mp4"_s);
    QTest::newRow("absolute path, first of two")
        << QStringList{u"/media/x.mkv"_s, u"/media/y.mkv"_s} << QUrl::fromLocalFile(u"/media/x.mkv"_s);
    QTest::newRow("file URL from a desktop")
        << QStringList{u"file:///media/My%20Film.mp4"_s} << QUrl(u"file:///media/My%20Film.mp4"_s);
    QTest::newRow("stream address") << QStringList{u"https://127.0.0.1/live.m3u8"_s}
                                    << QUrl(u"https://127.0.0.1/live.m3u8"_s);
    QTest::newRow("options and other schemes skipped")
        << QStringList{u"--verbose"_s, u"ftp://127.0.0.1/a.mp4"_s, u"b.mp4"_s}
        << QUrl::fromLocalFile(u"/home/u/b.mp4"_s);
}

void TestApplicationShell::launchURL()
{
    QFETCH(QStringList, arguments);
    QFETCH(QUrl, url);
    QCOMPARE(launchURLFromArguments(arguments, u"/home/u"_s).value_or(QUrl()), url);
}

void TestApplicationShell::menuLabelsFollowTheModel()
{
    ModelFixture f;
    PlaybackMenuModel menu;
    menu.setModel(f.model.get());
    QSignalSpy playback(&menu, &PlaybackMenuModel::playbackTitleChanged);
    QCOMPARE(menu.playbackTitle(), u"Play"_s);
    QCOMPARE(menu.muteTitle(), u"Mute"_s);

    f.model->play(QUrl::fromLocalFile(u"/media/a.mp4"_s), u"a.mp4"_s, false);
    f.engine->play();
    f.engine->tick();
    QCOMPARE(menu.playbackTitle(), u"Pause"_s);
    QCOMPARE(playback.count(), 1);
    f.model->toggleMute();
    QCOMPARE(menu.muteTitle(), u"Unmute"_s);
    f.model->togglePlayback();
    QCOMPARE(menu.playbackTitle(), u"Play"_s);
}

void TestApplicationShell::everyControlIsNamedForAssistiveTools()
{
    ModelFixture f;
    QQmlApplicationEngine engine;
    QQuickWindow *window = openMainWindow(engine, f.model.get(), nullptr);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(window->title(), u"No Media Selected"_s);

    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    QVERIFY(root);
    QCOMPARE(root->text(QAccessible::Name), u"No Media Selected"_s);
    const QList<QAccessibleInterface *> all = accessibleTree(root);

    const QStringList buttons = {
        u"Skip back 10 seconds"_s,
        u"Play"_s,
        u"Stop"_s,
        u"Skip forward 10 seconds"_s,
        u"Show or hide sidebar"_s,
        u"Mute or unmute"_s,
        u"Choose recording quality"_s,
        u"Video display mode"_s,
        u"Enter full screen"_s,
        u"Open Media"_s,
    };
    for (const QString &name : buttons) {
        QAccessibleInterface *button = findAccessible(all, name);
        QVERIFY2(button, qPrintable(name));
        QVERIFY2(button->role() == QAccessible::Button || button->role() == QAccessible::ButtonMenu,
                 qPrintable(name));
        QVERIFY2(button->actionInterface(), qPrintable(name));
    }
    for (const QString &name : {u"Seek"_s, u"Volume"_s}) {
        QAccessibleInterface *slider = findAccessible(all, name);
        QVERIFY2(slider && slider->role() == QAccessible::Slider, qPrintable(name));
        QVERIFY2(slider->valueInterface(), qPrintable(name));
    }
    QCOMPARE(findAccessible(all, u"Volume"_s)->valueInterface()->currentValue().toDouble(), 1.0);

    // An assistive press does what a click does.
    findAccessible(all, u"Show or hide sidebar"_s)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(window->width() >= 780);
    f.chooser.answer = QUrl::fromLocalFile(u"/media/pressed.mp4"_s);
    findAccessible(all, u"Open Media"_s)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(f.chooser.requests.size(), 1);
    QTRY_COMPARE(window->title(), u"pressed.mp4"_s);
}

void TestApplicationShell::messagesReadAsStaticText()
{
    ModelFixture f;
    QQmlApplicationEngine engine;
    QQuickWindow *window = openMainWindow(engine, f.model.get(), nullptr);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    findAccessible(accessibleTree(root), u"Show or hide sidebar"_s)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(window->width() >= 780);

    // The toast of an unplayable item, and the address field's message.
    f.model->play(QUrl::fromLocalFile(u"/media/bad.mp4"_s), u"<b>bad</b>.mp4"_s, false);
    f.engine->fail(u"unrecognized file format"_s);
    QCoro::waitFor(f.model->openRemote(u"ftp://127.0.0.1:1/x"_s, std::nullopt));
    for (const QString &text : {u"Could not play <b>bad</b>.mp4: unrecognized file format."_s,
                                u"Enter a valid HTTP or HTTPS address."_s}) {
        QAccessibleInterface *item = nullptr;
        QTRY_VERIFY2((item = findAccessible(accessibleTree(root), text)), qPrintable([&] {
                         QStringList names;
                         for (QAccessibleInterface *i : accessibleTree(root))
                             names << QString::number(i->role(), 16) + u' ' + i->text(QAccessible::Name);
                         return names.join(u'\n');
                     }()));
        QVERIFY2(item->role() == QAccessible::StaticText, qPrintable(text));
    }
}

QTEST_MAIN(TestApplicationShell)
#include "tst_applicationshell.moc"
