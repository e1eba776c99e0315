#include "accessibletree.h"
#include "localhttpserver.h"
#include "modelfixture.h"
#include "networkpanelmodel.h"
#include "systemimages.h"

#include <QAccessibleActionInterface>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Tavrin_UiPlugin)

using namespace Qt::StringLiterals;

namespace {

// A real playlist with every stream and logo address moved to the local server: half of the logos
// answer with a picture, a quarter with 404, and a quarter not at all (a server that hangs).
QByteArray localPlaylist(const LocalHttpServer &server)
{
    QFile file(QStringLiteral(TAVRIN_PLAYLIST_DATA_DIR "/us_pbs__2021-12-25__5ad8559.m3u"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing playlist");
    QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression address(u"https?://[^\"\\s]+"_s);
    int logos = 0;
    int streams = 0;
    QString result;
    qsizetype last = 0;
    for (const QRegularExpressionMatch &match : address.globalMatch(text)) {
        result += QStringView(text).sliced(last, match.capturedStart() - last);
        const bool isLogo = match.captured().endsWith(u".png"_s) || match.captured().endsWith(u".jpg"_s);
        static const QString logoPaths[] = {u"/logo.png"_s, u"/missing.png"_s, u"/logo.png"_s,
                                            u"/slow.png"_s};
        result += isLogo ? server.url(logoPaths[logos++ % 4]).toString()
                         : server.url(u"/ext/stream%1.m3u8"_s.arg(++streams)).toString();
        last = match.capturedEnd();
    }
    result += QStringView(text).sliced(last);
    return result.toUtf8();
}

// The channel rows alive in the visual tree under `root`.
QList<QQuickItem *> rowsOf(QQuickItem *root)
{
    QList<QQuickItem *> rows;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *item : children) {
        if (QByteArrayView(item->metaObject()->className()).startsWith("IPTVChannelRow")) {
            if (item->isVisible())
                rows.append(item);
        } else {
            rows += rowsOf(item);
        }
    }
    return rows;
}

} // namespace

// The sidebar in a real window: an address typed into the field opens by itself, the channel list
// fills with only the rows on screen alive, and a click on a row plays it.
class TestSidebarView : public QObject {
    Q_OBJECT

private slots:
    void typedPlaylistFillsTheList();
};

void TestSidebarView::typedPlaylistFillsTheList()
{
    LocalHttpServer server;
    QVERIFY(server.isListening());
    QImage logo(60, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");
    }
    server.setResponse(u"/logo.png"_s, {200, png, "image/png"});
    server.setResponse(u"/missing.png"_s, {404, "no", "text/plain"});
    LocalHttpServer::Response hanging{200, png, "image/png"};
    hanging.held = true;
    server.setResponse(u"/slow.png"_s, hanging);
    server.setResponse(u"/pbs.m3u"_s, {200, localPlaylist(server), "audio/x-mpegurl"});

    installIconThemeFallback();
    QNetworkAccessManager network;
    ModelFixture fixture(&network);
    NetworkPanelModel panel(*fixture.model);

    QQuickView view;
    view.setInitialProperties({{u"model"_s, QVariant::fromValue(&panel)}});
    view.setSource(QUrl(u"qrc:/qt/qml/Tavrin/Ui/NetworkPanel.qml"_s));
    QCOMPARE(view.status(), QQuickView::Ready);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(245, 640);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QMetaObject::invokeMethod(view.rootObject(), "focusAddress");
    for (const QChar c : server.url(u"/pbs.m3u"_s).toString())
        QTest::keyClick(&view, c.toLatin1());
    QTRY_VERIFY_WITH_TIMEOUT(panel.hasChannels(), 5000);
    QCOMPARE(panel.channels()->totalCount(), 132);
    QCOMPARE(server.requestCount(u"/pbs.m3u"_s), 1);

    // Only the rows on screen exist, and only their logos were asked for.
    QTRY_VERIFY(!rowsOf(view.rootObject()).isEmpty());
    QTest::qWait(500); // let the list lay out all the rows that fit
    const qsizetype rowsAlive = rowsOf(view.rootObject()).size();
    QVERIFY2(rowsAlive < 20, qPrintable(QString::number(rowsAlive)));
    QTRY_VERIFY(server.requestCount(u"/logo.png"_s) + server.requestCount(u"/missing.png"_s) > 0);
    QTest::qWait(300);
    // Each row on screen asks once; the 132 - rowsAlive others never do.
    const int logoRequests = server.requestCount(u"/logo.png"_s) + server.requestCount(u"/missing.png"_s) +
                             server.requestCount(u"/slow.png"_s);
    QVERIFY2(logoRequests <= 2 * rowsAlive,
             qPrintable(u"%1 requests, %2 rows"_s.arg(logoRequests).arg(rowsAlive)));
    // Logos that never arrive leave their tiles on the placeholder; everything below still works.
    QVERIFY(server.heldCount(u"/slow.png"_s) > 0);
    view.grabWindow().save(QDir(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR)).filePath(u"sidebar-list.png"_s));

    // What an assistive tool finds: every control named, the rows by their tooltip, and a press on
    // a row doing what a click does.
    const QList<QAccessibleInterface *> all = accessibleTree(QAccessible::queryAccessibleInterface(&view));
    for (const QString &name : {u"Import a local M3U playlist"_s, u"Open the stream manually"_s,
                                u"Clear playlist and stop network playback"_s,
                                u"Add an optional movie or playlist name"_s, u"Countries"_s, u"Category"_s}) {
        QAccessibleInterface *control = findAccessible(all, name);
        QVERIFY2(control && control->actionInterface(), qPrintable(name));
    }
    QVERIFY(findAccessible(all, u"Supports YouTube, .m3u8 and .m3u"_s));
    QVERIFY(findAccessible(all, u"Search channels"_s));
    QAccessibleInterface *firstRow = findAccessible(all, u"Play "_s + panel.channels()->entryAt(0)->name);
    QVERIFY(firstRow && firstRow->role() == QAccessible::Button);
    firstRow->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(fixture.engine->loadedItems.size(), 1);
    QCOMPARE(fixture.engine->loadedItems.last(), QUrl(panel.channels()->entryAt(0)->url));

    panel.channels()->setChannelSearch(u"albuquerque"_s);
    QCOMPARE(panel.channels()->rowCount(), 1);
    QTest::qWait(300);
    view.grabWindow().save(QDir(QStringLiteral(TAVRIN_TEST_OUTPUT_DIR)).filePath(u"sidebar-search.png"_s));
    // The one row left is the first of the list.
    QQuickItem *row = nullptr;
    for (QQuickItem *candidate : rowsOf(view.rootObject())) {
        if (candidate->property("number").toInt() == 1)
            row = candidate;
    }
    QVERIFY(row);
    const QPointF center = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, center.toPoint());
    QTRY_COMPARE(fixture.engine->loadedItems.size(), 2);
    QCOMPARE(fixture.engine->loadedItems.last(), QUrl(panel.channels()->entryAt(0)->url));
    QVERIFY(fixture.model->isLiveStream());
    QCOMPARE(panel.address(), server.url(u"/pbs.m3u"_s).toString());

    // The clear button empties the fields the user typed into, and the channel section goes.
    QAccessibleInterface *addressField = findAccessible(all, u"Supports YouTube, .m3u8 and .m3u"_s);
    QCOMPARE(addressField->text(QAccessible::Value), server.url(u"/pbs.m3u"_s).toString());
    findAccessible(all, u"Clear playlist and stop network playback"_s)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(panel.address(), QString());
    QTRY_COMPARE(addressField->text(QAccessible::Value), QString());
    QVERIFY(!panel.hasChannels());
}

QTEST_MAIN(TestSidebarView)
#include "tst_sidebarview.moc"
