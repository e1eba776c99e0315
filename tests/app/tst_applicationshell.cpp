/*
 * Drives the real main window in-process on a fake player and checks what a user or an assistive
 * tool would find there. MainWindowFixture builds the window with its model and services;
 * SizedWindowFixture adds a wanted width and sidebar state and waits until the layout has settled.
 * The tests then send clicks and keys to the window or its popups and compare the model, the fake
 * engine or the items with what is expected. Layouts, menus and the title change over later turns
 * of the event loop, so most checks first wait for a visible result. Some tests also save pictures
 * to TAVRIN_TEST_OUTPUT_DIR.
 */
#include "accessibletree.h"
#include "applicationservices.h"
#include "applicationshell.h"
#include "contentviewmodel.h"
#include "filechooser.h"
#include "keyboardshortcutlist.h"
#include "modelfixture.h"
#include "openpopupmenu.h"
#include "playbackmenumodel.h"
#include "playercontrolbarmodel.h"
#include "terminaloutput.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QQmlApplicationEngine>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <functional>

using namespace Qt::StringLiterals;

// The shell around the window: command-line files, the menu labels, and the whole window built
// in-process on a fake player, as assistive tools see it.
class TestApplicationShell : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of their declaration. A slot whose name ends in _data
    // fills the table for the slot of the same name without the ending, which then runs once per
    // row, so the two names have to change together.
    void initTestCase();
    void launchURL_data();
    void launchURL();
    void menuLabelsFollowTheModel();
    void everyControlIsNamedForAssistiveTools();
    void messagesReadAsStaticText();
    void engineLogReachesTheTerminal_data();
    void engineLogReachesTheTerminal();
    void menuLinesFollowTheFirstFrame();
    void menuBarRestsAfterEscape();
    void helpMenuAndQuit();
    void displayModeMenuClosesOnChoice();
    void everyControlAtEveryWidth_data();
    void everyControlAtEveryWidth();
    void tabReachesEveryControl();
    void toastStaysOffTheSidebar_data();
    void toastStaysOffTheSidebar();
    void noKeyReachesThePlayerBehindAnAlert();
    void fallbackDialogButtonsShowText_data();
    void fallbackDialogButtonsShowText();
};

namespace {

// The whole main window on a fake player, with the process-wide objects the shell makes.
struct MainWindowFixture {
    // The order of these members matters. The window is built from the three above it, so it comes
    // last; destruction runs the other way, so the QML engine goes before the model and the
    // services that its objects were given.
    ApplicationServices services;
    ModelFixture f;
    QQmlApplicationEngine engine;
    // Can be null when the window could not be made, so a test checks it before its first use.
    QQuickWindow *window = openMainWindow(engine, f.model.get(), services, nullptr);
};

// The whole main window on a fake player, its content `width` wide, with or without the sidebar.
struct SizedWindowFixture : MainWindowFixture {
    int width;
    bool sidebar;
    // Both stay null until the layout has settled. A constructor cannot fail a test by itself, so
    // each wait that runs out just returns early, and the test finds out through isReady().
    QQuickItem *bar = nullptr;
    QQuickItem *seek = nullptr;

    SizedWindowFixture(int contentWidth, bool withSidebar)
        : width(contentWidth)
        , sidebar(withSidebar)
    {
        if (!window || !QTest::qWaitForWindowExposed(window))
            return;
        window->findChild<ContentViewModel *>()->setShowSidebar(sidebar);
        // WindowTitleSetter sets the minimum, widens the window for the sidebar and gives it its
        // first size in one queued step. Waiting for the new minimum lets that step finish before
        // the resize below, which it could otherwise undo. The minimum gives way to a small
        // screen, so the fixture needs one that holds 780 beside the window's frame.
        if (!QTest::qWaitFor([&] { return window->minimumWidth() == (sidebar ? 780 : 520); }))
            return;
        // The height is the whole window's, menu bar included; only the width matters to these
        // tests.
        window->resize(width, 430);
        auto *sidebarColumn = window->findChild<QQuickItem *>(u"sidebarColumn"_s);
        auto *docked = window->findChild<QQuickItem *>(u"dockedControlBar"_s);
        // Settled: the sidebar in or out, the bar beside it across the rest of the window.
        if (QTest::qWaitFor([&] {
                // The sidebar column is 246 wide when in, so at a width of 780 the bar has to
                // reach 780 - 246 = 534. Checking all three widths together keeps a half-finished
                // slide from passing as settled.
                return window->width() == width && sidebarColumn->width() == (sidebar ? 246 : 0) &&
                       docked->width() == width - sidebarColumn->width();
            }) &&
            drawnTwice()) {
            bar = docked;
            seek = bar->findChild<QQuickItem *>(u"seekSlider"_s);
        }
    }
    // The seek slider is the last thing the constructor looks up, so having it means that every
    // wait before it succeeded.
    bool isReady() const { return seek != nullptr; }
    // Lays out what changed: each frame first brings the layouts up to date.
    bool drawnTwice() const
    {
        // Counts only the frames swapped from here on. The first pass waits for a count of 1 and
        // the second for 2, so a frame drawn before the call is not taken for one that shows the
        // change.
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        for (int drawn = 0; drawn < 2; ++drawn) {
            // A scene in which nothing changes draws no frames, so each one has to be asked for or
            // the wait would run out.
            window->update();
            if (!QTest::qWaitFor([&] { return frames.count() > drawn; }))
                return false;
        }
        return true;
    }
    // What the window shows now, as a picture named by its size and `suffix`.
    void keep(const QString &suffix) const
    {
        const QString folder = QStringLiteral(TAVRIN_TEST_OUTPUT_DIR);
        QDir().mkpath(folder);
        // A width of 780 with the sidebar and the suffix "-toast.png" gives
        // "window-780-sidebar-toast.png"; 700 without it and ".png" gives "window-700.png". A
        // failing QVERIFY marks the test as failed but leaves only this method, so the caller goes
        // on.
        QVERIFY(window->grabWindow().save(
            u"%1/window-%2%3%4"_s.arg(folder).arg(width).arg(sidebar ? u"-sidebar"_s : QString(), suffix)));
    }
};

// An item's own x and y are relative to its parent. Mapping its rectangle to the scene makes items
// with different parents, such as the toast and the control bar, comparable.
QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The screen around the window and an open menu, as the user sees both.
void keepScreen(QQuickWindow *window, QWindow *menu, const QString &name)
{
    // The picture is taken from the screen, not from the windows, so both need a moment to be
    // painted there.
    QTest::qWait(200);
    const QString folder = QStringLiteral(TAVRIN_TEST_OUTPUT_DIR);
    QDir().mkpath(folder);
    const QRect area = window->geometry().united(menu->geometry()).adjusted(-8, -8, 8, 8);
    // The 8 pixel margin can reach past the screen's edge when the window or the menu lies against
    // it, so the area is cut to what the screen has.
    const QRect shown = area.intersected(window->screen()->geometry());
    QVERIFY(window->screen()
                ->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height())
                .save(folder + u'/' + name));
}

// Clicks the middle of the item through the window, so the press takes the normal delivery path
// and reaches whatever lies on top there. An item 30 by 30 at scene position (100, 400) is clicked
// at (115, 415). The position is read once, so the item has to be at rest.
void clickItem(QQuickWindow *window, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

} // namespace

void TestApplicationShell::initTestCase()
{
    // Runs once before the first test, so the application-wide setup is in place before any window
    // is built.
    configureApplication();
}

void TestApplicationShell::launchURL_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QUrl>("url");
    // No argument gives no URL; the test turns that into an empty QUrl, which is what this row
    // expects.
    QTest::newRow("none") << QStringList{} << QUrl();
    QTest::newRow("relative path") << QStringList{u"clips/a b.mp4"_s}
                                   << QUrl::fromLocalFile(u"/home/u/clips/a b.mp4"_s);
    // The first usable argument wins and the second file is ignored.
    QTest::newRow("absolute path, first of two")
        << QStringList{u"/media/x.mkv"_s, u"/media/y.mkv"_s} << QUrl::fromLocalFile(u"/media/x.mkv"_s);
    // A file URL is taken as it is: its %20 stays one escape and is not escaped again, as it would
    // be if the text were treated as a path.
    QTest::newRow("file URL from a desktop")
        << QStringList{u"file:///media/My%20Film.mp4"_s} << QUrl(u"file:///media/My%20Film.mp4"_s);
    QTest::newRow("stream address") << QStringList{u"https://127.0.0.1/live.m3u8"_s}
                                    << QUrl(u"https://127.0.0.1/live.m3u8"_s);
    // Neither the option nor the ftp address ends the search. Both are passed over, and "b.mp4" is
    // then resolved against the working folder to /home/u/b.mp4.
    QTest::newRow("options and other schemes skipped")
        << QStringList{u"--verbose"_s, u"ftp://127.0.0.1/a.mp4"_s, u"b.mp4"_s}
        << QUrl::fromLocalFile(u"/home/u/b.mp4"_s);
}

void TestApplicationShell::launchURL()
{
    QFETCH(QStringList, arguments);
    QFETCH(QUrl, url);
    // The second argument stands for the working folder, so the relative rows do not depend on
    // where the test is started. value_or() turns "nothing to open" into an empty QUrl, so one
    // comparison serves every row.
    QCOMPARE(launchURLFromArguments(arguments, u"/home/u"_s).value_or(QUrl()), url);
}

void TestApplicationShell::menuLabelsFollowTheModel()
{
    ModelFixture f;
    PlaybackMenuModel menu;
    menu.setModel(f.model.get());
    // Made after setModel(), so that only changes caused by playback are counted.
    QSignalSpy playback(&menu, &PlaybackMenuModel::playbackTitleChanged);
    QCOMPARE(menu.playbackTitle(), u"Play"_s);
    QCOMPARE(menu.muteTitle(), u"Mute"_s);

    f.model->play(QUrl::fromLocalFile(u"/media/a.mp4"_s), u"a.mp4"_s, false);
    f.engine->play();
    f.engine->tick();
    QCOMPARE(menu.playbackTitle(), u"Pause"_s);
    // Opening the item, starting the engine and the tick together change the title once, from
    // "Play" to "Pause"; a repeated signal for the same text would show here as a count above 1.
    QCOMPARE(playback.count(), 1);
    f.model->toggleMute();
    QCOMPARE(menu.muteTitle(), u"Unmute"_s);
    f.model->togglePlayback();
    QCOMPARE(menu.playbackTitle(), u"Play"_s);
}

void TestApplicationShell::everyControlIsNamedForAssistiveTools()
{
    ApplicationServices services;
    ModelFixture f;
    QQmlApplicationEngine engine;
    QQuickWindow *window = openMainWindow(engine, f.model.get(), services, nullptr);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The title is set by a queued step after the window is built, so it is waited for. The
    // accessible name checked below is the same text.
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
        // Controls that open a menu report ButtonMenu instead of Button, and either role counts.
        QVERIFY2(button->role() == QAccessible::Button || button->role() == QAccessible::ButtonMenu,
                 qPrintable(name));
        // The role only says what the control is; without an action interface an assistive tool
        // could find it but not press it.
        QVERIFY2(button->actionInterface(), qPrintable(name));
    }
    for (const QString &name : {u"Seek"_s, u"Volume"_s}) {
        QAccessibleInterface *slider = findAccessible(all, name);
        QVERIFY2(slider && slider->role() == QAccessible::Slider, qPrintable(name));
        QVERIFY2(slider->valueInterface(), qPrintable(name));
    }
    // The slider's range is 0 to 1 for a volume that starts at full, so 1.0 is expected before
    // anything has changed it.
    QCOMPARE(findAccessible(all, u"Volume"_s)->valueInterface()->currentValue().toDouble(), 1.0);

    // An assistive press does what a click does.
    findAccessible(all, u"Show or hide sidebar"_s)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // The press shows in the window's width: its first size of 700 is narrower than the 780 needed
    // beside the sidebar, so opening the sidebar widens it.
    QTRY_VERIFY(window->width() >= 780);
    // The fake chooser hands this out instead of showing a dialog, so it has to be set before the
    // press.
    f.chooser.answer = QUrl::fromLocalFile(u"/media/pressed.mp4"_s);
    findAccessible(all, u"Open Media"_s)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // The request is there as soon as the press returns, so it is compared at once. The title
    // follows through the event loop and is waited for.
    QCOMPARE(f.chooser.requests.size(), 1);
    QTRY_COMPARE(window->title(), u"pressed.mp4"_s);
}

void TestApplicationShell::messagesReadAsStaticText()
{
    ApplicationServices services;
    ModelFixture f;
    QQmlApplicationEngine engine;
    QQuickWindow *window = openMainWindow(engine, f.model.get(), services, nullptr);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    findAccessible(accessibleTree(root), u"Show or hide sidebar"_s)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // The address field's message belongs to the sidebar, so the sidebar has to be open before
    // that message can be found.
    QTRY_VERIFY(window->width() >= 780);

    // The toast of an unplayable item, and the address field's message.
    f.model->play(QUrl::fromLocalFile(u"/media/bad.mp4"_s), u"<b>bad</b>.mp4"_s, false);
    // The name given to play() holds markup. The toast has to show "<b>bad</b>.mp4" letter for
    // letter; if it were read as rich text, the name looked for below would not be found.
    f.engine->fail(u"unrecognized file format"_s);
    // Runs the event loop until the coroutine is done, so the refusal of the ftp address has been
    // handled before the search starts.
    QCoro::waitFor(f.model->openRemote(u"ftp://127.0.0.1:1/x"_s, std::nullopt));
    for (const QString &text : {u"Could not play <b>bad</b>.mp4: unrecognized file format."_s,
                                u"Enter a valid HTTP or HTTPS address."_s}) {
        QAccessibleInterface *item = nullptr;
        // The tree is walked again on each try, because a message joins it only once it is shown.
        // If the wait runs out, the failure text lists the role and name of every element, which
        // tells a missing message from one that reads differently.
        QTRY_VERIFY2((item = findAccessible(accessibleTree(root), text)), qPrintable([&] {
                         QStringList names;
                         for (QAccessibleInterface *i : accessibleTree(root))
                             names << QString::number(i->role(), 16) + u' ' + i->text(QAccessible::Name);
                         return names.join(u'\n');
                     }()));
        QVERIFY2(item->role() == QAccessible::StaticText, qPrintable(text));
    }
}

void TestApplicationShell::engineLogReachesTheTerminal_data()
{
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QStringList>("log"); // mpv's messages, each "level|prefix|text"
    QTest::addColumn<QStringList>("lines");

    // Two files played on a machine without any sound server: driver noise, then the null output
    // standing in for the missing device, each time.
    const QStringList fallback{u"error|vd|Cannot load libcuda.so.1\n"_s, u"error|ao/pulse|Init failed\n"_s,
                               u"info|cplayer|(+) Audio --aid=1 (*) (aac 1ch 48000Hz)\n"_s,
                               u"info|cplayer|AO: [null] 48000Hz mono 1ch floatp\n"_s,
                               u"info|cplayer|AO: [null] 48000Hz mono 1ch floatp\n"_s};
    // The same where even the null output could not be opened.
    const QStringList failure{u"error|ao/pulse|Init failed\n"_s,
                              u"error|cplayer|Could not open/initialize audio device -> no sound.\n"_s,
                              u"error|cplayer|Could not open/initialize audio device -> no sound.\n"_s};
    // The libcuda and ao/pulse errors and the track line write nothing. The first "AO: [null]"
    // line writes the missing-device line and the second adds nothing, so five messages give one
    // line.
    QTest::newRow("quiet: the null output stands in, once")
        << false << fallback << QStringList{EngineLogReporter::noAudioDeviceLine()};
    // Here the device error itself comes twice and no null output opens. It leads to the same
    // single line, so the user reads one explanation whichever way the sound is missing.
    QTest::newRow("quiet: no output at all, once")
        << false << failure << QStringList{EngineLogReporter::noAudioDeviceLine()};
    // An output other than null means that there is sound, so a quiet run writes nothing at all.
    QTest::newRow("quiet: a sound device opens")
        << false << QStringList{u"info|cplayer|AO: [pulse] 48000Hz stereo 2ch float\n"_s} << QStringList{};
    // Verbose output changes "error|ao/pulse|Init failed" and its line end into "[ao/pulse] error:
    // Init failed". Repeats are kept, and the missing-device line is not added.
    QTest::newRow("verbose: everything")
        << true << failure
        << QStringList{u"[ao/pulse] error: Init failed"_s,
                       u"[cplayer] error: Could not open/initialize audio device -> no sound."_s,
                       u"[cplayer] error: Could not open/initialize audio device -> no sound."_s};
}

void TestApplicationShell::engineLogReachesTheTerminal()
{
    QFETCH(bool, verbose);
    QFETCH(QStringList, log);
    QFETCH(QStringList, lines);
    QStringList written;
    // The reporter writes through this callback, so its lines are collected here and the real
    // terminal is left alone.
    EngineLogReporter reporter(verbose, [&written](const QString &line) { written.append(line); });
    for (const QString &message : log) {
        const QStringList parts = message.split(u'|');
        // Only the first two bars separate fields. Joining the rest again keeps a bar that belongs
        // to the message: "info|vd|a|b" gives the text "a|b".
        reporter.report(parts.at(0), parts.at(1), parts.mid(2).join(u'|'));
    }
    QCOMPARE(written, lines);
}

void TestApplicationShell::menuLinesFollowTheFirstFrame()
{
    MainWindowFixture main;
    QQuickWindow *window = main.window;
    QVERIFY(window);
    auto *bar = window->property("menuBar").value<QQuickItem *>();
    const QQmlListReference menus(bar, "menus");
    // Wrong here means that the loops below would index other menus than the expected list
    // describes: File, Playback and Help, in that order.
    QCOMPARE(menus.count(), 3);
    // Built, not yet drawn: the titles only.
    for (int index = 0; index < menus.count(); ++index)
        QCOMPARE(menus.at(index)->property("count").toInt(), 0);

    // Waiting runs the event loop and lets the first frame out, so the check for empty menus has
    // to stay above this line.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Every line in its place once the first frame is out; a separator has no text.
    const QList<QStringList> expected{
        {u"Open Media\u2026"_s, u"Open Recent"_s, QString(), u"Quit"_s},
        {u"Play"_s, u"Stop"_s, QString(), u"Back 5 Seconds"_s, u"Forward 5 Seconds"_s, u"Back 20 Seconds"_s,
         u"Forward 20 Seconds"_s, u"Back 60 Seconds"_s, u"Forward 60 Seconds"_s, u"Mute"_s, QString(),
         u"Next Channel"_s, u"Previous Channel"_s, u"Last Channel"_s, QString(), u"Programme Guide"_s,
         u"Refresh Guide"_s},
        {u"Keyboard Shortcuts"_s, u"About TavrinMediaPlayer"_s},
    };
    for (int index = 0; index < menus.count(); ++index) {
        QObject *menu = menus.at(index);
        // Lines are added after the frame, so the count is waited for before any line is read.
        // Separators count too: the File menu has three entries and one separator, which makes 4.
        QTRY_COMPARE(menu->property("count").toInt(), expected.at(index).size());
        QStringList lines;
        for (int line = 0; line < expected.at(index).size(); ++line) {
            QQuickItem *item = nullptr;
            // itemAt belongs to the QML menu type and is called by name, since the menu is known
            // here only as a QObject. A separator has no text property, so reading it gives an
            // empty string, which matches the QString() in the expected list.
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, line));
            lines << item->property("text").toString();
        }
        QCOMPARE(lines, expected.at(index));
    }
}

void TestApplicationShell::menuBarRestsAfterEscape()
{
    MainWindowFixture main;
    QQuickWindow *window = main.window;
    QVERIFY(window && QTest::qWaitForWindowExposed(window));
    auto *bar = window->property("menuBar").value<QQuickItem *>();
    QVERIFY(bar);
    const QQmlListReference menus(bar, "menus");
    const QQmlListReference titles(bar, "contentChildren");
    QCOMPARE(menus.count(), 3);
    QObject *fileMenu = menus.at(0);
    QObject *playbackMenu = menus.at(1);
    auto *fileTitle = qobject_cast<QQuickItem *>(titles.at(0));
    auto *playbackTitle = qobject_cast<QQuickItem *>(titles.at(1));

    // Open "File", then Escape while the pointer rests on its title.
    clickItem(window, fileTitle);
    // "opened" becomes true only when the opening transition has ended, while "visible" is true
    // from its start. Waiting for the former keeps Escape from arriving while the menu is still on
    // its way in.
    QTRY_VERIFY(fileMenu->property("opened").toBool());
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!fileMenu->property("visible").toBool());
    QTRY_VERIFY(!fileTitle->property("highlighted").toBool());

    // Moving over "Playback" no longer opens its menu.
    const QPoint over = playbackTitle->mapToScene(QPointF(playbackTitle->width() / 2, 5)).toPoint();
    QTest::mouseMove(window, over);
    // A second position two pixels on makes this a real movement over the title, as a moving hand
    // would give, not just an arrival.
    QTest::mouseMove(window, over + QPoint(2, 0));
    // That a menu does not open gives no signal to wait for, so the test allows it a fixed 300 ms
    // to do so.
    QTest::qWait(300);
    QVERIFY(!playbackMenu->property("visible").toBool());

    // A click still opens it, and moving between titles while a menu is open still switches.
    clickItem(window, playbackTitle);
    QTRY_VERIFY(playbackMenu->property("opened").toBool());
    const QPoint overFile = fileTitle->mapToScene(QPointF(fileTitle->width() / 2, 5)).toPoint();
    // With "Playback" open, hovering alone has to switch menus. The same movement did nothing
    // above because no menu was open then.
    QTest::mouseMove(window, overFile);
    QTRY_VERIFY(fileMenu->property("visible").toBool());
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!fileMenu->property("visible").toBool());
}

void TestApplicationShell::helpMenuAndQuit()
{
    MainWindowFixture main;
    QQuickWindow *window = main.window;
    QVERIFY(window && QTest::qWaitForWindowExposed(window));
    auto *bar = window->property("menuBar").value<QQuickItem *>();
    const QQmlListReference menus(bar, "menus");
    const QQmlListReference titles(bar, "contentChildren");
    QObject *helpMenu = menus.at(2);
    QCOMPARE(helpMenu->property("title").toString(), u"Help"_s);
    // Each line of the Help menu opens its window, a click on the title and then on the line away.
    const auto choose = [&](int line) {
        clickItem(window, qobject_cast<QQuickItem *>(titles.at(2)));
        // The lines can be clicked reliably only once the menu has stopped moving. A QVERIFY that
        // fails in here leaves just the lambda; the test fails, but the code after choose() still
        // runs.
        QVERIFY(QTest::qWaitFor([&] { return helpMenu->property("opened").toBool(); }));
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(helpMenu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, line));
        QVERIFY(item);
        clickItem(window, item);
    };

    // Keyboard Shortcuts: every row of the list, the keys that are not menu shortcuts among them.
    // Each window is made when first asked for, not at the start.
    QVERIFY(!window->findChild<QQuickWindow *>(u"keyboardShortcutsWindow"_s));
    // Neither window exists yet, so finding one later shows that the menu line made it. These
    // checks have to stay before the first choose().
    QVERIFY(!window->findChild<QQuickWindow *>(u"aboutWindow"_s));
    choose(0);
    QQuickWindow *shortcuts = nullptr;
    // The lookup is repeated on each try because the window is made on demand. A null result stops
    // at the && and isVisible() is not called on it.
    QTRY_VERIFY((shortcuts = window->findChild<QQuickWindow *>(u"keyboardShortcutsWindow"_s)) &&
                shortcuts->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(shortcuts));
    QCOMPARE(shortcuts->title(), u"Keyboard Shortcuts"_s);
    auto *list = shortcuts->findChild<QQuickItem *>(u"shortcutList"_s);
    KeyboardShortcutList rows;
    // A fresh list of the same type gives the expected number of rows, so adding a shortcut needs
    // no change here.
    QCOMPARE(list->property("count").toInt(), rows.rowCount());
    QStringList keys;
    for (int row = 0; row < rows.rowCount(); ++row)
        keys << rows.index(row).data(KeyboardShortcutList::KeysRole).toString();
    // These have to be among the rows, and others may stand beside them. Mouse actions and the
    // channel keys are named so that dropping one from the list is noticed.
    for (const QString &key : {u"Space"_s, u"Ctrl+K"_s, u"Ctrl+M"_s, u"Ctrl+O"_s, u"Ctrl+Q"_s, u"F11"_s,
                               u"Escape"_s, u"Double click on the picture"_s, u"Tab / Shift+Tab"_s,
                               u"Page Down"_s, u"Page Up"_s, u"Backspace"_s})
        QVERIFY2(keys.contains(key), qPrintable(key));
    QDir().mkpath(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR));
    // The picture is only for looking at: the result of save() is not checked, so a failed write
    // does not fail the test.
    shortcuts->grabWindow().save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR "/keyboard-shortcuts.png"));
    QTest::keyClick(shortcuts, Qt::Key_Escape);
    QTRY_VERIFY(!shortcuts->isVisible());

    // About: the name, the version and the libraries with theirs, the licence.
    choose(1);
    QQuickWindow *about = nullptr;
    QTRY_VERIFY((about = window->findChild<QQuickWindow *>(u"aboutWindow"_s)) && about->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(about->title(), u"About TavrinMediaPlayer"_s);
    QStringList texts;
    // Gathers the text of every visible item by walking the tree of visual children. Having a
    // textFormat property marks an item as text, whatever its QML type. It is a std::function
    // because a lambda held in auto could not call itself by name.
    const std::function<void(const QQuickItem *)> collect = [&](const QQuickItem *item) {
        if (item->isVisible() && item->property("textFormat").isValid())
            texts << item->property("text").toString();
        for (const QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(about->contentItem());
    // Joined into one string, so a part is found wherever the window places it, also in the middle
    // of a longer text.
    const QString shown = texts.join(u'\n');
    for (const QString &part :
         {u"TavrinMediaPlayer"_s, u"Version " TAVRIN_VERSION_TEXT ""_s, u"Qt"_s,
          QString::fromLatin1(qVersion()), u"mpv (libmpv)"_s, u"FFmpeg"_s, u"Licence"_s})
        QVERIFY2(shown.contains(part), qPrintable(part + u" in: "_s + shown));
    about->grabWindow().save(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR "/about.png"));
    about->close();

    // File > Quit, Ctrl+Q, closes the window as its close button does (the program then ends).
    window->requestActivate();
    // The About window had the keyboard. The main window has to be active again before Ctrl+Q is
    // sent, or the shortcut might not be matched there.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!window->isVisible());
}

void TestApplicationShell::displayModeMenuClosesOnChoice()
{
    MainWindowFixture main;
    QQuickWindow *window = main.window;
    QVERIFY(window && QTest::qWaitForWindowExposed(window));
    auto *button = window->findChild<QQuickItem *>(u"displayModeMenuButton"_s);
    QVERIFY(button);
    clickItem(window, button);
    PopupMenuWindow *menu = nullptr;
    QTRY_VERIFY((menu = openPopupMenu()));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // The menu sits by its button, under the bar or above it, as the screen allows.
    const QPoint buttonOnScreen = button->mapToGlobal(QPointF(0, 0)).toPoint();
    // Normally the menu's left edge lines up with the button's, with one pixel allowed for
    // rounding. Near the right side of the screen the menu is pushed back instead, and then its
    // right edge has to meet the usable area's.
    QVERIFY(std::abs(menu->x() - buttonOnScreen.x()) <= 1 ||
            menu->geometry().right() == window->screen()->availableGeometry().right());
    // Keys sent before an item of the menu has the focus would be lost, and the two steps down
    // would then end on another line.
    QTRY_VERIFY(menu->activeFocusItem());
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    keepScreen(window, menu, u"display-mode-menu.png"_s);
    QTest::keyClick(menu, Qt::Key_Return);
    // "Portrait Fill" is chosen and the menu is gone, not left open with the new mark.
    QTRY_VERIFY(!menu->isOpen());
    // Checked besides isOpen(), so that a menu which counts as closed but is still on the screen
    // fails too.
    QVERIFY(!menu->isVisible());
    auto *content = window->findChild<ContentViewModel *>();
    QVERIFY(content);
    // Shows that Return chose the line, not merely closed the menu.
    QTRY_COMPARE(content->portraitMode(), PortraitDisplayMode::fill);
}

void TestApplicationShell::everyControlAtEveryWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sidebar");
    // 520 and 780 are the smallest content widths that WindowFitting allows without and with the
    // sidebar, so these two rows are the tightest layouts a user can reach on a screen that holds
    // them.
    QTest::newRow("no sidebar, narrowest window") << 520 << false;
    QTest::newRow("no sidebar, first size") << 700 << false;
    QTest::newRow("sidebar, narrowest window") << 780 << true;
    QTest::newRow("sidebar, wide window") << 1400 << true;
}

void TestApplicationShell::everyControlAtEveryWidth()
{
    QFETCH(int, width);
    QFETCH(bool, sidebar);
    SizedWindowFixture main(width, sidebar);
    QVERIFY(main.isReady());

    // All fourteen items of the bar, in their order, each shown whole, side by side within the bar;
    // the seek slider takes what the others leave (a few dozen points beside the sidebar).
    const QStringList order{u"skipBackwardButton"_s,
                            u"playPauseButton"_s,
                            u"stopButton"_s,
                            u"skipForwardButton"_s,
                            u"separator"_s,
                            u"sidebarButton"_s,
                            u"elapsedTimeLabel"_s,
                            u"seekSlider"_s,
                            u"remainingTimeLabel"_s,
                            u"muteButton"_s,
                            u"volumeSlider"_s,
                            u"recordingControl"_s,
                            u"displayModeMenuButton"_s,
                            u"fullScreenButton"_s};
    QList<QQuickItem *> parts;
    // The seek slider's parent holds the whole row. Taking all of its children, not a lookup by
    // name, means that an extra or hidden item fails the test as well.
    for (QQuickItem *part : main.seek->parentItem()->childItems()) {
        QVERIFY2(part->isVisible(), qPrintable(part->objectName()));
        parts.append(part);
    }
    QStringList names;
    for (const QQuickItem *part : parts)
        names << part->objectName();
    // Compares number, names and order at once. A new control in the bar has to be added to the
    // list above.
    QCOMPARE(names, order);
    // Sweeps from the left edge of the bar: "right" is where the previous part ended. If one ends
    // at 100, the next may start at 99.5 at the earliest, since half a pixel is allowed for
    // rounding.
    double right = sceneRect(main.bar).left();
    QHash<QQuickItem *, double> widths;
    for (QQuickItem *part : parts) {
        const QRectF shown = sceneRect(part);
        QVERIFY2(shown.left() >= right - 0.5, qPrintable(part->objectName()));
        // An item narrower than its implicit width would be cut off or squeezed. The seek slider
        // is exempt because it is the one part meant to give way.
        QVERIFY2(part == main.seek || part->width() >= part->implicitWidth() - 0.5,
                 qPrintable(part->objectName()));
        right = shown.right();
        widths.insert(part, part->width());
    }
    QVERIFY(right <= sceneRect(main.bar).right());
    // The slider takes the remaining width, so this limit fails first when the other parts grow
    // too wide for the narrowest window.
    QVERIFY2(main.seek->width() >= 20, qPrintable(QString::number(main.seek->width())));
    main.keep(u".png"_s);

    // The narrow seek slider is easy to aim at: the pointer finds it over the bar's whole height,
    // and the wheel over it seeks.
    QCOMPARE(main.seek->height(), main.seek->parentItem()->height());
    // Two pixels below the slider's top edge, well off its groove, so the wheel works only if the
    // slider really covers the bar's full height.
    const QPoint onSeek = main.seek->mapToScene(QPointF(main.seek->width() / 2, 2)).toPoint();
    main.f.model->play(QUrl::fromLocalFile(u"/media/clip.mp4"_s), u"clip.mp4"_s, false);
    main.f.engine->setItemDuration(300);
    // The wheel seeks relative to the current position, so the time has to be set, and passed on
    // by tick(), before the wheel is turned.
    main.f.engine->setCurrentTime(100);
    main.f.engine->tick();
    // An angle of -120 is one notch of an ordinary wheel towards the user. It steps back 5
    // seconds, from 100 to 95, and the list compared below also shows that one notch causes
    // exactly one seek.
    QWheelEvent wheel(onSeek, main.window->mapToGlobal(onSeek), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(main.window, &wheel);
    QTRY_COMPARE(main.f.engine->seeks, QList<MediaTime>{MediaTime::fromSeconds(95)});

    // The parts keep their sizes in a wide window; only the seek slider grows.
    main.window->resize(1600, 430);
    QTRY_COMPARE(main.window->width(), 1600);
    // The extra width has to go to the slider; the loop below then shows that no other part took
    // any of it.
    QTRY_VERIFY(main.seek->width() > 700);
    // Compares with the widths noted before the resize, so the measuring loop has to run at the
    // first width.
    for (auto part = widths.cbegin(); part != widths.cend(); ++part) {
        if (part.key() != main.seek)
            QCOMPARE(part.key()->width(), part.value());
    }
}

void TestApplicationShell::tabReachesEveryControl()
{
    SizedWindowFixture main(1000, true);
    QVERIFY(main.isReady());
    QQuickWindow *window = main.window;
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    main.f.model->play(QUrl::fromLocalFile(u"/media/clip.mp4"_s), u"clip.mp4"_s, false);
    main.f.engine->setItemDuration(300);
    main.f.engine->tick();
    // Playback has to be running here: the button is then named "Pause", which the list of names
    // below expects, and the Space checks start from a playing item.
    QVERIFY(main.f.model->isPlaying());

    // Tab from nowhere in particular, once round the whole chain: every control of the sidebar and
    // the bar, each with the name assistive tools read.
    window->contentItem()->forceActiveFocus();
    QStringList reached;
    QHash<QString, QQuickItem *> items;
    // Stops at the first name met again, which is where the chain has come round, so two controls
    // on it must not share a name. The 60 presses only bound the loop if it never closes.
    for (int press = 0; press < 60; ++press) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *focus = window->activeFocusItem();
        QVERIFY(focus);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focus);
        const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
        // A control without a name could not be reported by name, so the message gives its class
        // instead.
        QVERIFY2(!name.isEmpty(), focus->metaObject()->className());
        if (reached.contains(name))
            break;
        reached << name;
        // Kept so that later steps can put the focus straight on a control by the name it was
        // found under.
        items.insert(name, focus);
    }
    for (const QString &name :
         {u"Import a local M3U playlist"_s, u"Open the stream manually"_s,
          u"Supports YouTube, .m3u8 and .m3u"_s, u"Clear playlist and stop network playback"_s,
          u"Skip back 10 seconds"_s, u"Pause"_s, u"Stop"_s, u"Skip forward 10 seconds"_s,
          u"Show or hide sidebar"_s, u"Seek"_s, u"Mute or unmute"_s, u"Volume"_s,
          u"Choose recording quality"_s, u"Video display mode"_s, u"Enter full screen"_s})
        QVERIFY2(reached.contains(name), qPrintable(name + u" not in: "_s + reached.join(u", "_s)));

    // A click on the picture takes the keyboard from the control; then Space pauses and plays.
    QVERIFY(window->activeFocusItem() != window->findChild<ContentViewModel *>()->contentView());
    // Right of the 246 wide sidebar and above the control bar, so the click lands on the picture.
    // The check before it makes sure that the picture did not have the keyboard already, or the
    // click would prove nothing.
    const QPoint picture(600, 150);
    QTest::mouseClick(window, Qt::LeftButton, {}, picture);
    QTRY_COMPARE(window->activeFocusItem(), window->findChild<ContentViewModel *>()->contentView());
    QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(!main.f.model->isPlaying());
    QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(main.f.model->isPlaying());

    // Space on the focused display-mode button opens its menu and leaves the playback alone.
    items.value(u"Video display mode"_s)->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    PopupMenuWindow *menu = nullptr;
    QTRY_VERIFY((menu = openPopupMenu()));
    // Space is also the shortcut for pausing. The focused button has to use it up, so the item is
    // still playing after the menu has opened.
    QVERIFY(main.f.model->isPlaying());
    QTRY_VERIFY(menu->activeFocusItem());
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isOpen());
    // Return on the focused Stop button stops.
    // The keyboard is back in the window once the menu has closed.
    QTRY_COMPARE(QGuiApplication::focusWindow(), window);
    items.value(u"Stop"_s)->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    // An empty engine tells a real stop from a pause, which would keep the item.
    QTRY_VERIFY(!main.f.engine->hasCurrentItem());
}

void TestApplicationShell::toastStaysOffTheSidebar_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sidebar");
    QTest::newRow("sidebar, narrowest window") << 780 << true;
    QTest::newRow("sidebar, wide window") << 1400 << true;
    QTest::newRow("no sidebar, first size") << 700 << false;
}

void TestApplicationShell::toastStaysOffTheSidebar()
{
    QFETCH(int, width);
    QFETCH(bool, sidebar);
    SizedWindowFixture main(width, sidebar);
    QVERIFY(main.isReady());

    // A toast, short or long, stays over the player area: on the window's centre where that is clear
    // of the sidebar, else on the player area's.
    auto *toast = main.window->findChild<QQuickItem *>(u"toast"_s);
    QVERIFY(toast);
    // The bar begins where the sidebar ends, so its left edge is also the player area's: 246
    // beside the sidebar and 0 without it.
    const double playerLeft = sceneRect(main.bar).left();
    const auto overPlayerArea = [&] {
        const QRectF shown = sceneRect(toast);
        return shown.left() >= playerLeft && shown.right() <= width && shown.top() >= 0;
    };
    main.f.model->togglePlayback(); // nothing to replay
    // Waits for the fade-in to end, so that the position and the picture are those of the finished
    // toast.
    QTRY_COMPARE(toast->opacity(), 1.0);
    main.keep(u"-toast.png"_s);
    QVERIFY(overPlayerArea());
    // At 780 with the sidebar the toast's left edge must be at 246 + 14 = 260 or more, so a toast
    // up to 260 wide is centred on the window, at 390. A wider one moves to the player area's
    // centre, (246 + 780) / 2 = 513. Without the sidebar both centres are the same.
    const bool clearOnWindowCentre = (width - toast->width()) / 2 >= playerLeft + 14;
    QCOMPARE(qRound(sceneRect(toast).center().x()),
             qRound(clearOnWindowCentre ? width / 2.0 : (playerLeft + width) / 2));
    const QString longName = u"A film whose name goes on and on, well past what any narrow window shows"_s;
    main.f.model->play(QUrl::fromLocalFile(u"/media/long.mp4"_s), longName + u".mp4"_s, false);
    main.f.engine->fail(u"unrecognized file format"_s);
    // The first toast may still be fully shown, so the opacity alone could pass on the old
    // message. Waiting for the new text first makes the checks after it apply to the long one.
    QTRY_VERIFY(toast->property("shownText").toString().contains(longName));
    QTRY_COMPARE(toast->opacity(), 1.0);
    QVERIFY(overPlayerArea());
}

void TestApplicationShell::noKeyReachesThePlayerBehindAnAlert()
{
    MainWindowFixture main;
    ModelFixture &f = main.f;
    QQuickWindow *window = main.window;
    QVERIFY(window && QTest::qWaitForWindowActive(window));
    f.model->play(QUrl::fromLocalFile(u"/media/a.mp4"_s), u"a.mp4"_s, false);
    f.engine->play();
    QTest::keyClick(window, Qt::Key_Space);
    QCOMPARE(f.engine->rate(), 0.0); // the shortcut works while no alert is up
    QTest::keyClick(window, Qt::Key_Space);
    // Back at normal speed, so a Space that slips through later would show as a rate of 0.
    QCOMPARE(f.engine->rate(), 1.0);

    // The recording menu; with no player area to record, the recorder answers with the error alert.
    clickItem(window, window->findChild<QQuickItem *>(u"recordingMenuButton"_s));
    PopupMenuWindow *menu = nullptr;
    QTRY_VERIFY((menu = openPopupMenu()));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTRY_VERIFY(menu->activeFocusItem());
    QTest::keyClick(menu, Qt::Key_Up);
    keepScreen(window, menu, u"recording-menu.png"_s);
    // Done with the menu already open and before the line is chosen, so that the recorder finds no
    // surface at the moment it is asked to start.
    main.services.surfaces().setSurface(nullptr);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isOpen());
    QQuickWindow *alert = nullptr;
    QTRY_VERIFY((alert = window->findChild<QQuickWindow *>(u"recordingErrorAlert"_s)) && alert->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(alert));
    // Noted just before the keys are sent, so that only seeks caused by them are compared.
    const qsizetype seeks = f.engine->seeks.size();
    // The keys go to the main window as well as to the alert: one checks that the alert does not
    // pass them on, the other that the window behind it does not act on them itself.
    for (QWindow *target : {static_cast<QWindow *>(alert), static_cast<QWindow *>(window)}) {
        QTest::keyClick(target, Qt::Key_Space);
        QTest::keyClick(target, Qt::Key_Left);
        QTest::keyClick(target, Qt::Key_K, Qt::ControlModifier);
    }
    QCOMPARE(f.engine->rate(), 1.0);
    QCOMPARE(f.engine->seeks.size(), seeks);
    QVERIFY(alert->isVisible());
}

void TestApplicationShell::fallbackDialogButtonsShowText_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("acceptText");
    QTest::newRow("open media (no prompt of its own)") << QString() << u"&Open"_s;
    // A prompt given by the caller replaces the accept button's text as it stands, while the row
    // above expects the dialog's own "&Open", whose ampersand marks the access key.
    QTest::newRow("import a playlist") << u"Import"_s << u"Import"_s;
}

void TestApplicationShell::fallbackDialogButtonsShowText()
{
    // Qt's own dialog, as on a desktop without a platform theme that offers one.
    QFETCH(QString, prompt);
    QFETCH(QString, acceptText);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    // The attribute holds for the whole process. The guard resets it on every way out, including
    // the early return of a failed comparison, so no later dialog is affected.
    const auto restore =
        qScopeGuard([] { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false); });
    QStringList texts;
    // chooseFile() blocks until the dialog closes, so the inspection has to be queued beforehand.
    // It runs in the event loop that the dialog spins, and waits there until the dialog is the
    // active modal widget.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        for (QPushButton *button : dialog->findChild<QDialogButtonBox *>()->findChildren<QPushButton *>())
            texts.append(button->text());
        // Ends the dialog, which lets chooseFile() return without a URL. Until then the test stays
        // inside that call.
        dialog->reject();
    });
    const std::optional<QUrl> chosen =
        FileChooser::dialog().chooseFile({u"Choose"_s, prompt, {u"mp4"_s}, u"Media Files"_s, {}});
    QVERIFY(!chosen);
    // Exactly the accept and the reject button. An additional button, or one with an empty text,
    // is caught here or by the last check.
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.contains(acceptText), qPrintable(texts.join(u", "_s)));
    QVERIFY(!texts.contains(QString()));
}

// Supplies main() with an application object and runs the slots of the class. Because a class with
// Q_OBJECT is declared in a source file, its generated code has to be included after it.
QTEST_MAIN(TestApplicationShell)
#include "tst_applicationshell.moc"
