#include "accessibletree.h"
#include "localhttpserver.h"
#include "logoloader.h"
#include "modelfixture.h"
#include "networkpanelmodel.h"
#include "openpopupmenu.h"
#include "systemimages.h"

#include <QAccessibleActionInterface>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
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

QString outputPath(const QString &name)
{
    const QString folder = QStringLiteral(TAVRIN_TEST_OUTPUT_DIR);
    QDir().mkpath(folder);
    return folder + u'/' + name;
}

// A local playlist: a channel in each of `countries`, `extra` more in numbered categories, and
// whatever `more` adds verbatim.
QString writePlaylist(const QTemporaryDir &dir, const QStringList &countries, int extra,
                      const QString &more = {})
{
    QString text = u"#EXTM3U\n"_s;
    int n = 0;
    const QStringList groups = {u"News"_s, u"Entertainment"_s, u"Documentaries and Science"_s};
    for (const QString &code : countries) {
        for (const QString &group : groups) {
            ++n;
            text +=
                u"#EXTINF:-1 tvg-country=\"%1\" group-title=\"%2\",%1 %2 %3\nhttp://127.0.0.1:9/%3.m3u8\n"_s
                    .arg(code, group)
                    .arg(n);
        }
    }
    for (int i = 0; i < extra; ++i)
        text += u"#EXTINF:-1 group-title=\"Group %1\",Channel %1\nhttp://127.0.0.1:9/g%1.m3u8\n"_s.arg(
            i, 5, 10, QChar(u'0'));
    text += more;
    const QString path = dir.filePath(u"list.m3u"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the playlist");
    file.write(text.toUtf8());
    return path;
}

template <typename T = QQuickItem> T *named(QQuickItem *root, const char *name)
{
    return root->findChild<T *>(QLatin1StringView(name));
}

// The text of the tooltip on screen, of all those under `root`.
QQuickItem *shownToolTip(QQuickItem *root)
{
    for (QObject *object : root->findChildren<QObject *>()) {
        if (QByteArrayView(object->metaObject()->className()).startsWith("PlainToolTip") &&
            object->property("visible").toBool())
            return object->property("contentItem").value<QQuickItem *>();
    }
    return nullptr;
}

void typeInto(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

void clickItem(QQuickView &view, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
}

// Opens the menu of `button` and waits until it has the keys.
PopupMenuWindow *openMenuOf(QQuickView &view, QQuickItem *button)
{
    clickItem(view, button);
    if (!QTest::qWaitFor([] { return openPopupMenu() != nullptr; }))
        return nullptr;
    PopupMenuWindow *menu = openPopupMenu();
    if (!QTest::qWaitForWindowExposed(menu) ||
        !QTest::qWaitFor([&] { return menu->activeFocusItem() != nullptr; }))
        return nullptr;
    return menu;
}

// The screen around the window and the menu, as the user sees both.
void keepScreen(const QRect &area, const QString &name)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect shown = area.adjusted(-8, -8, 8, 8).intersected(screen->geometry());
    QVERIFY(
        screen->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height()).save(outputPath(name)));
}

// A sidebar view of the network panel on a fake player, with a local playlist imported.
struct SidebarFixture {
    ModelFixture player;
    NetworkPanelModel panel{*player.model};
    QQuickView view;

    explicit SidebarFixture(const QString &playlistPath, QSize size = {245, 640})
    {
        installIconThemeFallback();
        view.setInitialProperties({{u"model"_s, QVariant::fromValue(&panel)}});
        view.setSource(QUrl(u"qrc:/qt/qml/Tavrin/Ui/NetworkPanel.qml"_s));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setGeometry(QRect(QPoint(120, 80), size));
        view.show();
        player.chooser.answer = QUrl::fromLocalFile(playlistPath);
        panel.importLocalPlaylist();
    }
    QQuickItem *root() const { return view.rootObject(); }
};

} // namespace

// The sidebar in a real window: an address typed into the field opens by itself, the channel list
// fills with only the rows on screen alive, and a click on a row plays it.
class TestSidebarView : public QObject {
    Q_OBJECT

public:
    // The rows load their logos through an installed loader, as in the program.
    TestSidebarView() { logos_.install(); }

private slots:
    void typedPlaylistFillsTheList();
    void textFitsTheSidebar_data();
    void textFitsTheSidebar();
    void menusOpenAsTheirOwnWindows();
    void playlistTextIsNeverMarkup();

private:
    QNetworkAccessManager network_;
    LogoLoader logos_{network_};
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
    QAccessibleInterface *firstRow =
        findAccessible(all, u"Play \u2068"_s + panel.channels()->entryAt(0)->name + u'\u2069');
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

void TestSidebarView::textFitsTheSidebar_data()
{
    QTest::addColumn<double>("textScale");
    QTest::newRow("desktop font") << 1.0;
    QTest::newRow("larger text (1.25)") << 1.25;
}

void TestSidebarView::textFitsTheSidebar()
{
    QFETCH(double, textScale);
    const QFont desktopFont = QGuiApplication::font();
    QFont scaled = desktopFont;
    scaled.setPointSizeF(desktopFont.pointSizeF() * textScale);
    QGuiApplication::setFont(scaled);
    const auto restoreFont = qScopeGuard([&] { QGuiApplication::setFont(desktopFont); });
    const QString suffix = textScale == 1.0 ? u".png"_s : u"@1.25.png"_s;

    QTemporaryDir dir;
    SidebarFixture f(writePlaylist(dir, {u"GB"_s, u"US"_s, u"FR"_s, u"DE"_s}, 40));
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QVERIFY(f.panel.hasChannels());
    QTest::qWait(300);
    f.view.grabWindow().save(outputPath(u"sidebar-loaded"_s + suffix));

    // The labels of the panel are whole.
    QQuickItem *header = named(f.root(), "networkStreamHeader");
    QVERIFY(header);
    QVERIFY(!header->property("truncated").toBool());
    QCOMPARE(header->property("lineCount").toInt(), 1);
    QVERIFY(header->property("contentWidth").toReal() <= header->width() + 0.5);
    QQuickItem *address = named(f.root(), "addressField");
    QQuickItem *placeholder = nullptr;
    for (QQuickItem *child : address->childItems()) {
        if (child->property("text").toString() == address->property("placeholderText").toString())
            placeholder = child;
    }
    QVERIFY(placeholder && placeholder->isVisible());
    QVERIFY(!placeholder->property("truncated").toBool());
    QVERIFY(address->property("font").value<QFont>().pointSizeF() >= 6);
    QQuickItem *countryButton = named(f.root(), "countryMenuButton");
    QQuickItem *categoryButton = named(f.root(), "categoryMenuButton");
    for (QQuickItem *button : {countryButton, categoryButton}) {
        QQuickItem *label = named(button, "filterLabel");
        QCOMPARE(label->property("text").toString(), button->property("currentText").toString());
        QVERIFY(!label->property("truncated").toBool());
    }

    // Two countries whose names do not fit stay apart, and the tooltip names the whole choice.
    const auto countryLabel = [&] {
        return named(countryButton, "filterLabel")->property("text").toString();
    };
    f.panel.channels()->setSelectedCountryCode(u"GB"_s);
    const QString kingdom = countryLabel();
    f.panel.channels()->setSelectedCountryCode(u"US"_s);
    const QString states = countryLabel();
    QVERIFY2(kingdom != states, qPrintable(kingdom));
    QVERIFY(!named(countryButton, "filterLabel")->property("truncated").toBool() ||
            states.contains(u'\u2026'));
    QCOMPARE(countryButton->property("currentText").toString(), u"United States"_s);
    f.panel.channels()->setSelectedCategory(u"Documentaries and Science"_s);
    QTest::qWait(200);
    f.view.grabWindow().save(outputPath(u"sidebar-filtered"_s + suffix));
    QCOMPARE(f.panel.channels()->rowCount(), 1);

    f.panel.channels()->setChannelSearch(u"entertainment"_s);
    f.panel.channels()->resetFilters();
    f.panel.channels()->setChannelSearch(u"entertainment"_s);
    QTest::qWait(200);
    f.view.grabWindow().save(outputPath(u"sidebar-searched"_s + suffix));
    QCOMPARE(f.panel.channels()->rowCount(), 4);

    // The list is longer than its view: its scroll bar shows while nothing moves.
    f.panel.channels()->resetFilters();
    QQuickItem *scrollBar = named(f.root(), "channelScrollBar");
    QTRY_VERIFY(scrollBar->isVisible() && scrollBar->property("policy").toInt() == 2); // AlwaysOn
    QQuickItem *empty = named(f.root(), "noChannelsMatch");
    QVERIFY(!empty->isVisible());

    // A search that matches nothing says so.
    f.panel.channels()->setChannelSearch(u"no such channel"_s);
    QTRY_VERIFY(empty->isVisible());
    QVERIFY(!scrollBar->isVisible() || scrollBar->property("policy").toInt() != 2);
    QTest::qWait(200);
    f.view.grabWindow().save(outputPath(u"sidebar-empty"_s + suffix));
}

void TestSidebarView::menusOpenAsTheirOwnWindows()
{
    // 20,000 distinct categories in a window only 505 high.
    QTemporaryDir dir;
    SidebarFixture f(writePlaylist(dir, {u"GB"_s, u"US"_s, u"FR"_s, u"AE"_s, u"CA"_s}, 20'000), {245, 505});
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QCOMPARE(f.panel.channels()->categories().size(), 20'003);

    PopupMenuWindow *menu = openMenuOf(f.view, named(f.root(), "categoryMenuButton"));
    QVERIFY(menu);
    // Its own window, reaching beyond the sidebar's window down to the screen's edge, and as long
    // as the screen lets it be.
    const QRect screen = f.view.screen()->availableGeometry();
    QVERIFY(menu->geometry().bottom() > f.view.geometry().bottom());
    QVERIFY(screen.contains(menu->geometry()));
    QVERIFY(menu->height() > f.view.height());
    // Only the lines on screen exist.
    auto *lines = menu->findChild<QQuickItem *>(u"popupMenuList"_s);
    QVERIFY(lines);
    auto *content = lines->property("contentItem").value<QQuickItem *>();
    QVERIFY2(content->childItems().size() < 120, qPrintable(QString::number(content->childItems().size())));
    keepScreen(f.view.geometry().united(menu->geometry()), u"menu-category.png"_s);

    // Type-ahead reaches a line far down; Return chooses it and closes the menu.
    typeInto(menu, u"group 19998"_s);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isOpen());
    QCOMPARE(f.panel.channels()->selectedCategory(), u"Group 19998"_s);
    QCOMPARE(f.panel.channels()->rowCount(), 1);

    // Escape closes and changes nothing; so does a press outside the menu.
    QVERIFY((menu = openMenuOf(f.view, named(f.root(), "categoryMenuButton"))));
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isOpen());
    QCOMPARE(f.panel.channels()->selectedCategory(), u"Group 19998"_s);

    // The country menu: arrows skip the separator, the letters of a name find it.
    QVERIFY((menu = openMenuOf(f.view, named(f.root(), "countryMenuButton"))));
    typeInto(menu, u"united k"_s);
    QTest::qWait(200);
    keepScreen(f.view.geometry().united(menu->geometry()), u"menu-country.png"_s);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isOpen());
    QCOMPARE(f.panel.channels()->selectedCountryCode(), u"GB"_s);

    QVERIFY((menu = openMenuOf(f.view, named(f.root(), "countryMenuButton"))));
    QTest::keyClick(menu, Qt::Key_Home);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isOpen());
    QCOMPARE(f.panel.channels()->selectedCountryCode(), QString()); // "Countries", the first line
}

void TestSidebarView::playlistTextIsNeverMarkup()
{
    LocalHttpServer server;
    QVERIFY(server.isListening());
    server.setResponse(u"/tip.png"_s, {200, "png", "image/png"});
    const QString markup = u"<img src=\"%1\"><b>Bold</b>"_s.arg(server.url(u"/tip.png"_s).toString());
    QTemporaryDir dir;
    SidebarFixture f(writePlaylist(
        dir, {}, 0, u"#EXTINF:-1 group-title=\"%1\",%1\nhttp://127.0.0.1:9/x.m3u8\n"_s.arg(markup)));
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QTRY_COMPARE(rowsOf(f.root()).size(), 1);
    QQuickItem *row = rowsOf(f.root()).first();

    // Hovering the row shows its tooltip; the tooltip shows the text and fetches nothing.
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseMove(&f.view, centre.toPoint());
    QTest::mouseMove(&f.view, centre.toPoint() + QPoint(1, 0));
    QTRY_VERIFY(row->property("hovered").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(shownToolTip(row), 3000);
    QCOMPARE(shownToolTip(row)->property("text").toString(), u"Play \u2068"_s + markup + u'\u2069');
    QTest::qWait(500);
    f.view.grabWindow().save(outputPath(u"sidebar-markup-name.png"_s));
    QCOMPARE(server.requestCount(u"/tip.png"_s), 0);

    // The menu shows the group title as written too.
    PopupMenuWindow *menu = openMenuOf(f.view, named(f.root(), "categoryMenuButton"));
    QVERIFY(menu);
    QTest::qWait(300);
    QCOMPARE(server.requestCount(u"/tip.png"_s), 0);
    menu->dismiss();
}

QTEST_MAIN(TestSidebarView)
#include "tst_sidebarview.moc"
