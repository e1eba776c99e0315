// The mouse on the picture as a window manager sees it: real pointer events through the X server
// (xdotool), so that a window move the view starts takes the pointer the way it does for users.

#include "playerhostingview.h"
#include "playernotifications.h"
#include "playervideosource.h"
#include "portraitdisplaymode.h"
#include "scenegraphsetup.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <clocale>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Runs xdotool with `arguments`; true when it succeeded.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

class TestPlayerWindowMouse : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void doubleClickTogglesFullScreen_data();
    void doubleClickTogglesFullScreen();
    void shortClickLeavesTheWindowWhereItIs();
    void dragPastTheDragDistanceMovesTheWindow();

private:
    // Moves the pointer to the middle of the view, on the screen.
    bool pointAtTheMiddle();

    PlayerNotifications notifications_;
    std::unique_ptr<QQuickWindow> window_;
    PlayerHostingView *view_ = nullptr;
};

void TestPlayerWindowMouse::init()
{
    window_ = std::make_unique<QQuickWindow>();
    window_->resize(640, 360);
    view_ = new PlayerHostingView(window_->contentItem());
    view_->setSize(QSizeF(640, 360));
    view_->setNotifications(&notifications_);
    QObject::connect(window_.get(), &QWindow::widthChanged, view_,
                     [this] { view_->setWidth(window_->width()); });
    QObject::connect(window_.get(), &QWindow::heightChanged, view_,
                     [this] { view_->setHeight(window_->height()); });
    window_->setFramePosition(QPoint(300, 200));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // The window manager has placed and framed the window.
    QTRY_VERIFY(window_->frameMargins().top() > 0);
    QTRY_VERIFY(window_->isActive());
}

void TestPlayerWindowMouse::cleanup()
{
    xdotool({u"mouseup"_s, u"1"_s});
    window_.reset();
    view_ = nullptr;
}

bool TestPlayerWindowMouse::pointAtTheMiddle()
{
    const QPoint middle = window_->mapToGlobal(QPoint(window_->width() / 2, window_->height() / 2));
    return xdotool({u"mousemove"_s, QString::number(middle.x()), QString::number(middle.y())});
}

void TestPlayerWindowMouse::doubleClickTogglesFullScreen_data()
{
    QTest::addColumn<PortraitDisplayMode>("mode");
    QTest::newRow("normal") << PortraitDisplayMode::normal;
    QTest::newRow("fill") << PortraitDisplayMode::fill;
    QTest::newRow("manual") << PortraitDisplayMode::manual;
}

void TestPlayerWindowMouse::doubleClickTogglesFullScreen()
{
    QFETCH(PortraitDisplayMode, mode);
    view_->setDisplayMode(mode);
    QSignalSpy clicks(&notifications_, &PlayerNotifications::playerSurfaceClicked);
    const QString delay = QString::number(QGuiApplication::styleHints()->mouseDoubleClickInterval() / 4);
    QVERIFY(pointAtTheMiddle());
    QVERIFY(xdotool({u"click"_s, u"--repeat"_s, u"2"_s, u"--delay"_s, delay, u"1"_s}));
    QTRY_VERIFY(window_->windowStates() & Qt::WindowFullScreen);
    // Only the first press of the pair is a click on the picture.
    QCOMPARE(clicks.size(), 1);

    // And back: the second double click reaches the view in full screen too.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QVERIFY(pointAtTheMiddle());
    QVERIFY(xdotool({u"click"_s, u"--repeat"_s, u"2"_s, u"--delay"_s, delay, u"1"_s}));
    QTRY_VERIFY(!(window_->windowStates() & Qt::WindowFullScreen));
}

void TestPlayerWindowMouse::shortClickLeavesTheWindowWhereItIs()
{
    // A tap: press and release back to back. No move starts, so the window does not follow the
    // pointer afterwards.
    QVERIFY(pointAtTheMiddle());
    const QPoint before = window_->framePosition();
    QVERIFY(xdotool({u"mousedown"_s, u"1"_s, u"mouseup"_s, u"1"_s}));
    QVERIFY(xdotool({u"mousemove_relative"_s, u"--"_s, u"120"_s, u"80"_s}));
    QTest::qWait(300);
    QVERIFY(xdotool({u"mousemove_relative"_s, u"--"_s, u"-60"_s, u"40"_s}));
    QTest::qWait(300);
    QCOMPARE(window_->framePosition(), before);
}

void TestPlayerWindowMouse::dragPastTheDragDistanceMovesTheWindow()
{
    QVERIFY(pointAtTheMiddle());
    const QPoint before = window_->framePosition();
    QVERIFY(xdotool({u"mousedown"_s, u"1"_s}));
    for (int step = 0; step < 10; ++step) {
        QVERIFY(xdotool({u"mousemove_relative"_s, u"--"_s, u"10"_s, u"6"_s}));
        QTest::qWait(20);
    }
    QVERIFY(xdotool({u"mouseup"_s, u"1"_s}));
    // The window manager moved the window with the pointer (less the drag distance it took to start).
    QTRY_VERIFY(window_->framePosition().x() > before.x() + 40);
    QVERIFY(window_->framePosition().y() > before.y() + 20);
    // Once the button is up, the window stays put.
    const QPoint after = window_->framePosition();
    QVERIFY(xdotool({u"mousemove_relative"_s, u"--"_s, u"100"_s, u"0"_s}));
    QTest::qWait(300);
    QCOMPARE(window_->framePosition(), after);
}

int main(int argc, char *argv[])
{
    useChosenSceneGraph();
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TestPlayerWindowMouse test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playerwindowmouse.moc"
