/*
 * Hosts a QtWebEngine view built from QML, so the view and its shared profile are reached only as
 * plain objects. The constructor makes the view with the profile as an initial property, and page
 * loads, stops and scripts then go to it by method name. If creation fails, webItem_ stays null
 * and those calls do nothing. Presses are seen on their way to the page through the child event
 * filter.
 */
#include "youtubehostingview.h"

#include "playernotifications.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace {

// One profile for every web player of the run (YouTubeWebProfile.qml, made in QML so the program does
// not link QtWebEngine); null when it could not be made.
QObject *sharedProfile(QQmlEngine *engine)
{
    // The QPointer turns null when the application object deletes the profile, and a failed
    // creation leaves it null, so the next call tries again.
    static QPointer<QObject> profile;
    if (!profile) {
        QQmlComponent component(
            engine, QUrl(QStringLiteral("qrc:/qt/qml/Tavrin/Presentation/YouTubeWebProfile.qml")));
        profile = component.create();
        if (!profile) {
            qWarning("The web player's profile could not be created: %s",
                     qPrintable(component.errorString()));
            return nullptr;
        }
        profile->setParent(QCoreApplication::instance());
    }
    return profile;
}

} // namespace

YouTubeHostingView::YouTubeHostingView(QQmlEngine *engine, QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this, childMouseEventFilter() is not called for presses on the web view.
    setFiltersChildMouseEvents(true);
    setClip(true);
    QQmlComponent component(engine,
                            QUrl(QStringLiteral("qrc:/qt/qml/Tavrin/Presentation/YouTubeWebView.qml")));
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("profile"), QVariant::fromValue(sharedProfile(engine))}}, qmlContext(parent));
    webItem_ = qobject_cast<QQuickItem *>(object);
    // The root may be missing or not be an item; deleting a null object is harmless.
    if (!webItem_) {
        qWarning("The web player's view could not be created: %s", qPrintable(component.errorString()));
        delete object;
        return;
    }
    // The QObject parent owns the view and deletes it with this item; the item parent puts it into
    // the visual tree. Both are needed.
    webItem_->setParent(this);
    webItem_->setParentItem(this);
}

YouTubeHostingView::~YouTubeHostingView() = default;

void YouTubeHostingView::loadPage(const QString &html, const QUrl &baseURL)
{
    // Called by name through the meta-object, since the QtWebEngine type is not known here at
    // compile time.
    if (webItem_)
        QMetaObject::invokeMethod(webItem_, "loadHtml", Q_ARG(QString, html), Q_ARG(QUrl, baseURL));
}

void YouTubeHostingView::stopLoading()
{
    if (webItem_)
        QMetaObject::invokeMethod(webItem_, "stop");
}

void YouTubeHostingView::runPageScript(const QString &script)
{
    if (webItem_)
        QMetaObject::invokeMethod(webItem_, "runJavaScript", Q_ARG(QString, script));
}

QQuickItem *YouTubeHostingView::recordingView() const
{
    return const_cast<YouTubeHostingView *>(this);
}

QRectF YouTubeHostingView::recordingRectInView() const
{
    return boundingRect();
}

void YouTubeHostingView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the size is passed on, as the web view stays at this item's origin.
    if (webItem_)
        webItem_->setSize(newGeometry.size());
}

void YouTubeHostingView::setNotifications(PlayerNotifications *notifications)
{
    notifications_ = notifications;
}

bool YouTubeHostingView::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && notifications_)
        emit notifications_->playerSurfaceClicked(window());
    return QQuickItem::childMouseEventFilter(item, event);
}
