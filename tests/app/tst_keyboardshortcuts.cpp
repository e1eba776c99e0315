/*
 * Sends simulated key presses and mouse moves to one small Qt Quick window and checks which of
 * them act on the player and which reach the window. The window is built once and shared, so
 * init() puts the focus and the counters back before each run, while each test makes its own
 * ModelFixture. A test loads something, installs the monitors on shell_, sends its input and then
 * compares two sides: the fake engine and model for what the player did, and the window's counters
 * or control properties for what passed on. The monitors must be installed after shell_ exists,
 * and their reports end when shell_ goes.
 */
#include "applicationshell.h"
#include "channelzapper.h"
#include "modelfixture.h"
#include "playernotifications.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The application-wide key and mouse-moved monitors, with key presses delivered to a real window:
// what each key does, which keys pass on to the focused item, text fields and repeats.
class TestKeyboardShortcuts : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase() runs once at the start, init() before
    // every test function and every data row, cleanupTestCase() once at the end. A slot ending in
    // _data supplies the rows for the slot of the same name without the ending.
    void initTestCase();
    void init();
    void cleanupTestCase();
    void shortcutTable_data();
    void shortcutTable();
    void keysReachAFocusedTextField_data();
    void keysReachAFocusedTextField();
    void keysReachAFieldThroughItsCompletionList();
    void keysReachAFocusedControl_data();
    void keysReachAFocusedControl();
    void stopKeyIsTheKeyAtKsPlace_data();
    void stopKeyIsTheKeyAtKsPlace();
    void channelKeysZapThroughALoadedList_data();
    void channelKeysZapThroughALoadedList();
    void repeatsPassOn();
    void mouseMovesAreReportedOnce();
    void keysPassOnOnceTheModelIsGone();

private:
    // Key presses that reached the window's own handlers (the focused item or a shortcut).
    int keysReached() const
    {
        // The sum lets a test say "passed on" without caring which of the two took the key. One
        // passed key gives 1, a consumed key gives 0. Keys taken by the text field, the button or
        // the slider are not counted, as those are siblings of the sink.
        return window_->property("keysSeen").toInt() + window_->property("shortcutsFired").toInt();
    }
    // Starts a film, puts it at 400 of 1000 seconds and installs the monitors for this fixture's
    // model. Needs the shell_ that init() makes.
    void prepare(ModelFixture &f);

    // Stand in for the application shell, which owns the monitors and the notifications.
    PlayerNotifications notifications_;
    // Handed to installKeyboardShortcuts() as the last argument. Destroying it ends the reports,
    // so each run gets a new one and monitors do not pile up.
    std::unique_ptr<QObject> shell_;
    QQmlEngine engine_;
    // Declared after engine_, so it is destroyed before the engine that its QML objects depend on.
    std::unique_ptr<QQuickWindow> window_;
    // Both pointers belong to the window's item tree and are valid only as long as window_ is.
    QQuickItem *sink_ = nullptr;
    QQuickItem *field_ = nullptr;
};

void TestKeyboardShortcuts::initTestCase()
{
    // The scene is written inline, so the counters and object names the tests look up by string
    // stand beside them. Renaming one in the QML means changing its string below.
    QQmlComponent component(&engine_);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        Window {
            id: root
            width: 320; height: 200; visible: true
            property int keysSeen: 0
            property int shortcutsFired: 0
            Item {
                objectName: "sink"
                anchors.fill: parent
                focus: true
                // Modifier keys arrive as presses of their own; only the others count.
                Keys.onPressed: (event) => {
                    if (event.key < Qt.Key_Shift || event.key > Qt.Key_ScrollLock)
                        root.keysSeen++
                    event.accepted = true
                }
            }
            TextInput { objectName: "field"; width: 200; height: 30; text: "abc" }
            Button {
                objectName: "button"
                y: 40
                property int clicks: 0
                onClicked: clicks++
            }
            Slider { objectName: "slider"; y: 80; from: 0; to: 10; value: 5; stepSize: 1 }
            // A menu-style shortcut on keys the monitor claims: it must never fire.
            Shortcut {
                sequences: ["Ctrl+K", "Space", "Ctrl+Left"]
                context: Qt.ApplicationShortcut
                onActivated: root.shortcutsFired++
            }
        }
    )",
                      QUrl());
    // create() returns null when the QML has an error, and the cast gives null for a root that is
    // not a window. Either way the next check stops the run and prints the component's errors.
    window_.reset(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY2(window_, qPrintable(component.errorString()));
    // Items get active focus only in an active window, so exposure and activation are waited for
    // before any test relies on the focus.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    sink_ = window_->findChild<QQuickItem *>("sink");
    field_ = window_->findChild<QQuickItem *>("field");
    QVERIFY(sink_ && field_);
}

void TestKeyboardShortcuts::init()
{
    // The assignment destroys the shell of the run before, and with it what was tied to that
    // shell.
    shell_ = std::make_unique<QObject>();
    // Earlier runs may have left the focus on the text field or a control, where passed keys would
    // not be counted.
    sink_->forceActiveFocus();
    window_->setProperty("keysSeen", 0);
    window_->setProperty("shortcutsFired", 0);
}

void TestKeyboardShortcuts::cleanupTestCase()
{
    // Closes the window while the application object still exists, instead of leaving it to the
    // destruction of the test object.
    window_.reset();
}

void TestKeyboardShortcuts::prepare(ModelFixture &f)
{
    f.model->play(QUrl::fromLocalFile("/media/film.mkv"), std::nullopt, false);
    // A position well inside the duration leaves room for the longest skip both ways: 400 - 300 =
    // 100 and 400 + 300 = 700, so no row meets either end.
    f.engine->setCurrentTime(400);
    f.engine->setItemDuration(1000);
    f.engine->tick();
    installKeyboardShortcuts(f.model.get(), notifications_, shell_.get());
}

void TestKeyboardShortcuts::shortcutTable_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("action"); // "seek <seconds>", "stop", "toggle" or "pass"

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers meta = Qt::MetaModifier;
    // The targets are absolute and start from the 400 seconds set in prepare(): plain arrows skip
    // 5, so Left gives 395 and Right 405. Alt skips 20, Ctrl 60 and both together 300.
    QTest::newRow("left") << int(Qt::Key_Left) << none << "seek 395";
    QTest::newRow("right") << int(Qt::Key_Right) << none << "seek 405";
    QTest::newRow("keypad right") << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << "seek 405";
    QTest::newRow("alt+left") << int(Qt::Key_Left) << alt << "seek 380";
    // Shift or Meta beside Ctrl or Alt changes nothing: this is the same 20 second skip as with
    // Alt alone. On their own, in the rows further down, they make the arrow pass on.
    QTest::newRow("alt+shift+right") << int(Qt::Key_Right) << (alt | shift) << "seek 420";
    QTest::newRow("ctrl+left") << int(Qt::Key_Left) << ctrl << "seek 340";
    QTest::newRow("ctrl+meta+right") << int(Qt::Key_Right) << (ctrl | meta) << "seek 460";
    QTest::newRow("ctrl+alt+left") << int(Qt::Key_Left) << (ctrl | alt) << "seek 100";
    QTest::newRow("ctrl+alt+shift+right") << int(Qt::Key_Right) << (ctrl | alt | shift) << "seek 700";
    QTest::newRow("shift+left") << int(Qt::Key_Left) << shift << "pass";
    QTest::newRow("meta+right") << int(Qt::Key_Right) << meta << "pass";
    QTest::newRow("shift+meta+left") << int(Qt::Key_Left) << (shift | meta) << "pass";
    QTest::newRow("ctrl+k") << int(Qt::Key_K) << ctrl << "stop";
    QTest::newRow("ctrl+shift+k") << int(Qt::Key_K) << (ctrl | shift) << "stop";
    // K needs Ctrl to stop the player; alone or with Alt it belongs to the focused item.
    QTest::newRow("k") << int(Qt::Key_K) << none << "pass";
    QTest::newRow("alt+k") << int(Qt::Key_K) << alt << "pass";
    QTest::newRow("space") << int(Qt::Key_Space) << none << "toggle";
    QTest::newRow("ctrl+shift+space") << int(Qt::Key_Space) << (ctrl | shift) << "toggle";
    QTest::newRow("other key") << int(Qt::Key_A) << none << "pass";
}

void TestKeyboardShortcuts::shortcutTable()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, action);

    ModelFixture f;
    prepare(f);
    QTest::keyClick(window_.get(), static_cast<Qt::Key>(key), modifiers);

    if (action == u"pass") {
        // Exactly one: the key arrived, and it did not arrive both at the sink and at the
        // shortcut.
        QCOMPARE(keysReached(), 1);
        QVERIFY(f.engine->seeks.isEmpty());
        QVERIFY(f.model->isPlaying());
        QVERIFY(f.engine->hasCurrentItem());
        return;
    }
    // Consumed: neither the focused item nor the shortcut saw the key.
    QCOMPARE(keysReached(), 0);
    if (action.startsWith(u"seek ")) {
        // mid(5) drops "seek ", so "seek 395" becomes 395.0. Comparing the whole list also proves
        // that there was just one seek.
        QCOMPARE(f.engine->seeks, QList<MediaTime>{MediaTime::fromSeconds(action.mid(5).toDouble())});
    } else if (action == u"stop") {
        QVERIFY(!f.engine->hasCurrentItem());
        QCOMPARE(f.model->title(), QStringLiteral("No Media Selected"));
    } else {
        // Toggling pauses but keeps the item loaded, which sets it apart from a stop.
        QVERIFY(!f.model->isPlaying());
        QVERIFY(f.engine->hasCurrentItem());
    }
}

void TestKeyboardShortcuts::channelKeysZapThroughALoadedList_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("withList");
    QTest::addColumn<bool>("inTextField");
    QTest::addColumn<int>("playing"); // the channel playing afterwards (2 before the key); 0: pass

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Channel 2 of 4 is playing, so Page Down leads to 3 and Page Up to 1 without meeting an end
    // of the list.
    QTest::newRow("page down") << int(Qt::Key_PageDown) << none << true << false << 3;
    QTest::newRow("page up") << int(Qt::Key_PageUp) << none << true << false << 1;
    QTest::newRow("shift+page down") << int(Qt::Key_PageDown) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                     << true << false << 3;
    // Goes back to the channel played before, which the test sets to 4, so that it cannot be
    // mistaken for a step up or down.
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << true << false << 4;
    QTest::newRow("keypad digit") << int(Qt::Key_3) << Qt::KeyboardModifiers(Qt::KeypadModifier) << true
                                  << false << 3;
    QTest::newRow("ctrl+page down") << int(Qt::Key_PageDown) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                    << true << false << 0;
    QTest::newRow("alt+digit") << int(Qt::Key_1) << Qt::KeyboardModifiers(Qt::AltModifier) << true << false
                               << 0;
    QTest::newRow("without a list") << int(Qt::Key_PageDown) << none << false << false << 0;
    QTest::newRow("digit without a list") << int(Qt::Key_1) << none << false << false << 0;
    // With no number being entered Escape has nothing to cancel here and passes on.
    QTest::newRow("escape with no number") << int(Qt::Key_Escape) << none << true << false << 0;
    QTest::newRow("page down in a text field") << int(Qt::Key_PageDown) << none << true << true << 0;
    QTest::newRow("backspace in a text field") << int(Qt::Key_Backspace) << none << true << true << 0;
    QTest::newRow("digit in a text field") << int(Qt::Key_1) << none << true << true << 0;
}

void TestKeyboardShortcuts::channelKeysZapThroughALoadedList()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, withList);
    QFETCH(bool, inTextField);
    QFETCH(int, playing);

    ModelFixture f;
    QTemporaryDir folder;
    const auto channel = [](int number) {
        return QUrl(QStringLiteral("http://127.0.0.1:1/%1.ts").arg(number));
    };
    if (withList) {
        QFile list(folder.filePath(QStringLiteral("list.m3u")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        for (int number = 1; number <= 4; ++number) {
            list.write(QStringLiteral("#EXTINF:-1,Channel %1\n%2\n")
                           .arg(number)
                           .arg(channel(number).toString())
                           .toUtf8());
        }
        // Closing writes out what is still buffered; the import reads the file by its name.
        list.close();
        // The fixture's chooser answers in place of a user, so the answer has to be set before the
        // import asks.
        f.chooser.answer = QUrl::fromLocalFile(list.fileName());
        f.model->importLocalM3U(std::nullopt);
        // Also guards the indexes 3 and 1 used next.
        QCOMPARE(f.model->playlist().size(), 4);
        // Channel 4, then channel 2: the channel before is 4.
        f.model->zapper()->playChannel(f.model->playlist()[3]);
        f.model->zapper()->playChannel(f.model->playlist()[1]);
    } else {
        // Channel 2 plays here too, so the "nothing changed" check below holds for rows with and
        // without a list.
        f.model->play(channel(2), std::nullopt, true);
    }
    // Installed directly, as prepare() would load a film in place of the channel.
    installKeyboardShortcuts(f.model.get(), notifications_, shell_.get());
    if (inTextField) {
        field_->forceActiveFocus();
    }
    // Setting up has already loaded items, so a passed key is judged by the count not growing
    // rather than by a count of zero.
    const qsizetype loads = f.engine->loadedItems.size();

    QTest::keyClick(window_.get(), static_cast<Qt::Key>(key), modifiers);
    // A digit first shows the number entered, and the channel changes when the entry delay has run
    // out. For key 3 the text is "Channel 3"; moving the fixture's time on by the delay then zaps
    // without a real wait.
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && playing != 0) {
        QCOMPARE(f.model->zapper()->numberEntryText(), QStringLiteral("Channel %1").arg(key - Qt::Key_0));
        f.advance(ChannelZapper::numberEntryDelay);
    }
    if (playing == 0) {
        QCOMPARE(f.engine->loadedItems.size(), loads);
        QCOMPARE(f.engine->currentItemAddress(), channel(2));
        // In a text field the field itself takes the key, and the sink's counter stays at 0.
        if (!inTextField) {
            QCOMPARE(keysReached(), 1);
        }
        return;
    }
    QCOMPARE(keysReached(), 0);
    QCOMPARE(f.engine->currentItemAddress(), channel(playing));
}

void TestKeyboardShortcuts::keysReachAFocusedTextField_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // Left shows an effect only when the cursor is not at the start. The field keeps its cursor
    // and text between rows, so the order of the rows matters.
    QTest::newRow("left") << int(Qt::Key_Left) << Qt::KeyboardModifiers();
    QTest::newRow("ctrl+left") << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
}

void TestKeyboardShortcuts::keysReachAFocusedTextField()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    ModelFixture f;
    prepare(f);
    field_->forceActiveFocus();
    QVERIFY(field_->hasActiveFocus());
    // Taken before the key, because the shared field may hold what earlier rows left in it.
    const int cursor = field_->property("cursorPosition").toInt();
    const QString text = field_->property("text").toString();

    QTest::keyClick(window_.get(), static_cast<Qt::Key>(key), modifiers);
    QVERIFY(f.engine->seeks.isEmpty());
    QVERIFY(f.model->isPlaying());
    // An arrow moves the cursor and a space changes the text, so either difference shows that the
    // field got the key.
    QVERIFY(field_->property("cursorPosition").toInt() != cursor ||
            field_->property("text").toString() != text);
}

void TestKeyboardShortcuts::keysReachAFieldThroughItsCompletionList()
{
    // As in the file dialog's name field: the completion list is a popup window of its own while
    // the field keeps the keyboard focus, and the list hands the keys on to the field.
    ModelFixture f;
    prepare(f);
    QLineEdit field;
    QCompleter completer(QStringList{"holiday.mkv", "holiday 2.mkv"});
    field.setCompleter(&completer);
    field.show();
    field.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&field));
    // "hol" begins both completions, so the list has something to show and opens.
    QTest::keyClicks(&field, "hol");
    QTRY_VERIFY(completer.popup()->isVisible());

    // Sent to the popup and not to the field, to take the path through the list. Had the monitor
    // claimed the space, the text would still be "hol" and playback would have paused.
    QTest::keyClick(completer.popup(), Qt::Key_Space);
    QCOMPARE(field.text(), QStringLiteral("hol "));
    QVERIFY(f.model->isPlaying());
}

void TestKeyboardShortcuts::keysReachAFocusedControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("property");
    QTest::addColumn<int>("value"); // the property after the key; -1: the key kept its shortcut
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Clicks are not set back between rows. The 1 holds because no other row presses the button.
    QTest::newRow("space presses a button") << "button" << int(Qt::Key_Space) << none << "clicks" << 1;
    QTest::newRow("ctrl+space on a button plays")
        << "button" << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::ControlModifier) << "clicks" << -1;
    // One step of 1 down from the starting value 5 gives 4.
    QTest::newRow("left moves a slider") << "slider" << int(Qt::Key_Left) << none << "value" << 4;
    QTest::newRow("alt+left on a slider skips")
        << "slider" << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::AltModifier) << "value" << -1;
    QTest::newRow("space on a slider plays") << "slider" << int(Qt::Key_Space) << none << "value" << -1;
}

void TestKeyboardShortcuts::keysReachAFocusedControl()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, property);
    QFETCH(int, value);
    ModelFixture f;
    prepare(f);
    auto *item = window_->findChild<QQuickItem *>(control);
    QVERIFY(item);
    // Rows with -1 compare with this value, as the button's click count depends on the rows run
    // before.
    const QVariant before = item->property(qPrintable(property));
    item->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(item->hasActiveFocus());

    QTest::keyClick(window_.get(), static_cast<Qt::Key>(key), modifiers);
    // The window's own shortcut includes Space and must stay silent whether the control or the
    // monitor takes the key.
    QCOMPARE(window_->property("shortcutsFired").toInt(), 0);
    if (value < 0) {
        QCOMPARE(item->property(qPrintable(property)), before);
        // A skip shows up as a seek and Space as a pause, so this one check serves both kinds of
        // row.
        QVERIFY(!f.engine->seeks.isEmpty() || !f.model->isPlaying());
    } else {
        QCOMPARE(item->property(qPrintable(property)).toInt(), value);
        QVERIFY(f.engine->seeks.isEmpty());
        QVERIFY(f.model->isPlaying());
    }
    // The window outlives the row, so the slider goes back to the 5 that the rows count from.
    if (control == u"slider")
        item->setProperty("value", 5);
}

void TestKeyboardShortcuts::stopKeyIsTheKeyAtKsPlace_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stops");
    // X key codes: 45 is K's place, 55 is V's (where a Dvorak layout puts K).
    QTest::newRow("latin") << int(Qt::Key_K) << 45u << "k" << true;
    QTest::newRow("russian") << 0x041B << 45u << QStringLiteral("л") << true;
    QTest::newRow("greek") << 0x039A << 45u << QStringLiteral("κ") << true;
    // Here the letter is K but the place is not, and the key passes on: the scan code outweighs
    // the letter.
    QTest::newRow("k typed elsewhere") << int(Qt::Key_K) << 55u << "k" << false;
}

void TestKeyboardShortcuts::stopKeyIsTheKeyAtKsPlace()
{
    QFETCH(int, key);
    QFETCH(quint32, scanCode);
    QFETCH(QString, text);
    QFETCH(bool, stops);
    ModelFixture f;
    prepare(f);
    // Built by hand because keyClick() has no parameter for a scan code.
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, scanCode, 0, 0, text);
    // sendEvent() delivers before it returns, so the results can be checked at once.
    QCoreApplication::sendEvent(window_.get(), &press);
    QCOMPARE(!f.engine->hasCurrentItem(), stops);
    QCOMPARE(keysReached(), stops ? 0 : 1);
}

void TestKeyboardShortcuts::repeatsPassOn()
{
    ModelFixture f;
    prepare(f);
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), false);
    // The last argument marks an auto-repeat, which is the one difference from the first press.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(window_.get(), &first);
    QCoreApplication::sendEvent(window_.get(), &repeat);
    QCoreApplication::sendEvent(window_.get(), &repeat);
    // Held down: one skip, the repeats go to the focused item.
    QCOMPARE(f.engine->seeks.size(), 1);
    QCOMPARE(keysReached(), 2);
}

void TestKeyboardShortcuts::mouseMovesAreReportedOnce()
{
    // The notifications object is shared by all tests; the spy counts from here on.
    QSignalSpy moved(&notifications_, &PlayerNotifications::playerMouseMoved);
    {
        ModelFixture f;
        prepare(f);
        QTest::mouseMove(window_.get(), QPoint(40, 60));
        QTest::mouseMove(window_.get(), QPoint(80, 90));
        QCOMPARE(moved.count(), 2);
        QCOMPARE(moved.first().first().value<QWindow *>(), window_.get());
        // Ends the shell while the model still lives, so the silence that follows is due to the
        // shell and not to a missing model.
        shell_.reset();
    }
    QTest::mouseMove(window_.get(), QPoint(100, 120));
    QCOMPARE(moved.count(), 2);
    // The names are spelled out in full, so a change to either constant fails here.
    QCOMPARE(QString::fromLatin1(PlayerNotifications::playerMouseMovedName),
             QStringLiteral("TavrinMediaPlayer.playerMouseMoved"));
    QCOMPARE(QString::fromLatin1(PlayerNotifications::playerSurfaceClickedName),
             QStringLiteral("TavrinMediaPlayer.playerSurfaceClicked"));
}

void TestKeyboardShortcuts::keysPassOnOnceTheModelIsGone()
{
    {
        ModelFixture f;
        // The fixture and its model end with this block, while shell_ and the monitors installed
        // on it stay.
        prepare(f);
    }
    QTest::keyClick(window_.get(), Qt::Key_Space);
    QTest::keyClick(window_.get(), Qt::Key_K, Qt::ControlModifier);
    // Space and Ctrl+K are both among the window's shortcut sequences, and Qt tries shortcuts
    // before it hands a key to the focused item. Both fire and the sink sees neither.
    QCOMPARE(window_->property("shortcutsFired").toInt(), 2);
    QCOMPARE(window_->property("keysSeen").toInt(), 0);
}

// The completion test uses widgets, which need the QApplication that this macro creates when Qt
// Widgets is linked.
QTEST_MAIN(TestKeyboardShortcuts)
#include "tst_keyboardshortcuts.moc"
