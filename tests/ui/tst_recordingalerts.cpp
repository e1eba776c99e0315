#include "contentviewmodel.h"
#include "drivenrecorder.h"
#include "fakedesktop.h"
#include "modelfixture.h"
#include "quickitems.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>

// The QML module is a static plugin, which has to be imported by name to be linked in and
// registered.
Q_IMPORT_QML_PLUGIN(Tavrin_UiPlugin)

using namespace Qt::StringLiterals;

namespace {

// A key pressed in the alert's focused window, as the window system hands it over.
void press(QWindow *window, int key)
{
    // sendEvent delivers at once and takes no ownership, so the events can live on the stack.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &up);
}

} // namespace

// The two recording alerts as the user meets them: modal windows over the player that Return and
// Escape answer (that they keep every key from the player is the shell's test).
class TestRecordingAlerts : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void errorAlertKeys_data();
    void errorAlertKeys();
    void savedAlertKeys_data();
    void savedAlertKeys();
    void showsTheWholeText_data();
    void showsTheWholeText();

private:
    // Both alerts with the window content they belong to, as a picture of the screen.
    void keep(QQuickWindow *alert, const QString &name);

    std::unique_ptr<ModelFixture> player_;
    FakeDesktop desktop_;
    std::unique_ptr<DrivenRecorder> recorder_;
    std::unique_ptr<ContentViewModel> content_;
    std::unique_ptr<QQuickView> view_;
};

void TestRecordingAlerts::init()
{
    player_ = std::make_unique<ModelFixture>();
    desktop_ = {};
    recorder_ = std::make_unique<DrivenRecorder>();
    content_ = std::make_unique<ContentViewModel>();
    content_->setRecorder(recorder_.get());
    content_->setServices(&player_->scheduler, &desktop_);
    content_->setModel(player_->model.get());

    view_ = std::make_unique<QQuickView>();
    view_->setColor(Qt::black);
    view_->setInitialProperties({{u"content"_s, QVariant::fromValue(content_.get())}});
    view_->setSource(QUrl(u"qrc:/qt/qml/Tavrin/Ui/RecordingAlerts.qml"_s));
    QCOMPARE(view_->status(), QQuickView::Ready);
    view_->setGeometry(400, 200, 700, 430);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
}

void TestRecordingAlerts::cleanup()
{
    view_.reset();
    content_.reset();
    recorder_.reset();
    player_.reset();
}

void TestRecordingAlerts::keep(QQuickWindow *alert, const QString &name)
{
    QTest::qWait(200);
    const QString folder = QStringLiteral(TAVRIN_TEST_OUTPUT_DIR);
    QDir().mkpath(folder);
    // Covers both windows plus 10 pixels on each side. If the alert lies inside the view at
    // 400,200 with 700 × 430, the area is 390,190 with 720 × 450.
    const QRect area = view_->geometry().united(alert->geometry()).adjusted(-10, -10, 10, 10);
    QScreen *screen = view_->screen();
    QVERIFY(
        screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(folder + u'/' + name));
}

void TestRecordingAlerts::errorAlertKeys_data()
{
    QTest::addColumn<bool>("permission");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("settingsOpened");
    // Without the permission case "OK" is the only button: Return and Escape both press it.
    QTest::newRow("Return, only OK") << false << int(Qt::Key_Return) << 0;
    QTest::newRow("Escape, only OK") << false << int(Qt::Key_Escape) << 0;
    // With it, Return opens the settings (the default button) and Escape is "OK".
    QTest::newRow("Return, settings offered") << true << int(Qt::Key_Return) << 1;
    QTest::newRow("Escape, settings offered") << true << int(Qt::Key_Escape) << 0;
}

void TestRecordingAlerts::errorAlertKeys()
{
    QFETCH(bool, permission);
    QFETCH(int, key);
    QFETCH(int, settingsOpened);
    recorder_->setRequiresScreenRecordingPermission(permission);
    recorder_->setErrorMessage(u"Screen recording is not available on this display."_s);
    QQuickWindow *alert = nullptr;
    QTRY_VERIFY((alert = shownQuickWindow(u"recordingErrorAlert"_s)));
    QCOMPARE(alert->modality(), Qt::ApplicationModal);
    QCOMPARE(alert->transientParent(), view_.get());
    QCOMPARE(alert->title(), u"Recording Error"_s);
    QVERIFY(QTest::qWaitForWindowActive(alert));
    QTRY_VERIFY(alert->activeFocusItem());
    if (key == Qt::Key_Return)
        keep(alert, permission ? u"recording-error-permission.png"_s : u"recording-error.png"_s);

    press(alert, key);
    QTRY_VERIFY(!shownQuickWindow(u"recordingErrorAlert"_s));
    QVERIFY(recorder_->errorMessage().isNull());
    QCOMPARE(desktop_.settingsOpened, settingsOpened);

    // Closed from the window's own title bar, it is dismissed the same way.
    recorder_->setErrorMessage(u"Again."_s);
    QTRY_VERIFY((alert = shownQuickWindow(u"recordingErrorAlert"_s)));
    alert->close();
    QTRY_VERIFY(recorder_->errorMessage().isNull());
    QVERIFY(!shownQuickWindow(u"recordingErrorAlert"_s));
}

void TestRecordingAlerts::savedAlertKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("revealed");
    QTest::newRow("Return shows the file in its folder") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape is OK") << int(Qt::Key_Escape) << false;
}

void TestRecordingAlerts::savedAlertKeys()
{
    QFETCH(int, key);
    QFETCH(bool, revealed);
    const QUrl saved = QUrl::fromLocalFile(u"/home/user/Videos/TavrinMediaPlayer Recording HD.mp4"_s);
    recorder_->setLastSavedURL(saved);
    QQuickWindow *alert = nullptr;
    QTRY_VERIFY((alert = shownQuickWindow(u"recordingSavedAlert"_s)));
    QVERIFY(QTest::qWaitForWindowActive(alert));
    QTRY_VERIFY(alert->activeFocusItem());
    if (revealed)
        keep(alert, u"recording-saved.png"_s);
    press(alert, key);
    QTRY_VERIFY(!shownQuickWindow(u"recordingSavedAlert"_s));
    QVERIFY(recorder_->lastSavedURL().isEmpty());
    QCOMPARE(desktop_.revealed, revealed ? QList<QUrl>{saved} : QList<QUrl>{});
}

void TestRecordingAlerts::showsTheWholeText_data()
{
    QTest::addColumn<QString>("alertName");
    QTest::addColumn<QString>("message");
    QTest::newRow("error, one line") << u"recordingErrorAlert"_s << u"The player surface is not available."_s;
    QTest::newRow("error, many lines")
        << u"recordingErrorAlert"_s
        << PlayerRecordingController::permissionMessage(
               u"The player's window does not draw through OpenGL. "_s.repeated(4) +
               u"/home/user/Videos/a-folder-name-without-any-blank-in-it-that-runs-on-and-on-and-on.mp4"_s);
    QTest::newRow("saved, a long path")
        << u"recordingSavedAlert"_s
        << u"/home/user/Videos/Tavrin HD Recording 2025-03-07 18-42-05 of a channel with a long name "
           u"that goes on and on and on and on and on and on and on and on and on and on.mp4"_s;
}

// Every line of the message and the buttons under it are inside the alert's window, whatever the
// message's length (a window system may hold the window to the size it first had).
void TestRecordingAlerts::showsTheWholeText()
{
    QFETCH(QString, alertName);
    QFETCH(QString, message);
    // A short message first, so that the window grows to the long one.
    if (alertName == u"recordingErrorAlert"_s) {
        recorder_->setErrorMessage(u"Short."_s);
        QTRY_VERIFY(shownQuickWindow(alertName));
        recorder_->setErrorMessage(message);
    } else {
        recorder_->setLastSavedURL(QUrl::fromLocalFile(message));
    }
    QQuickWindow *alert = nullptr;
    QTRY_VERIFY((alert = shownQuickWindow(alertName)));
    QVERIFY(QTest::qWaitForWindowExposed(alert));
    QQuickItem *label = nullptr;
    QQuickItem *okButton = nullptr;
    QTRY_VERIFY((label = itemWithText(alert->contentItem(), message)) &&
                (okButton = itemWithText(alert->contentItem(), u"OK"_s)));
    QVERIFY(!label->property("truncated").toBool());
    QTRY_VERIFY2(bottomInWindow(label) <= alert->height() && bottomInWindow(okButton) <= alert->height(),
                 qPrintable(u"text to %1, button to %2, window %3"_s.arg(bottomInWindow(label))
                                .arg(bottomInWindow(okButton))
                                .arg(alert->height())));
    QVERIFY(label->width() <= alert->width());
}

QTEST_MAIN(TestRecordingAlerts)
#include "tst_recordingalerts.moc"
