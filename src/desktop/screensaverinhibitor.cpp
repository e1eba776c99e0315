/*
 * Turns the model's playback signals into at most one held inhibition over D-Bus. Each signal
 * leads to update(), which compares wantsInhibition() with what is held and either sends a request
 * or releases. The answer arrives later through the event loop, stores the cookie or the portal's
 * request path, and runs update() again. requestPending_ covers the time between, so requests
 * never overlap.
 */
#include "screensaverinhibitor.h"

#include "playermodel.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString reason = QStringLiteral("Playing video");
// The portal's flag for "the session must not go idle".
constexpr uint portalIdleFlag = 8;
constexpr int releaseTimeoutMilliseconds = 2000;

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(PlayerModel *model, QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , model_(model)
    , connection_(std::move(connection))
{
    if (!connection_.isConnected())
        return;
    // These signals announce the values wantsInhibition() reads; a further condition there needs
    // its signal here.
    for (auto signal : {&PlayerModel::isPlayingChanged, &PlayerModel::videoAspectRatioChanged,
                        &PlayerModel::youtubeContentChanged}) {
        connect(model_, signal, this, &ScreenSaverInhibitor::update);
    }
    update();
}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    release(true);
}

bool ScreenSaverInhibitor::wantsInhibition() const
{
    return model_->isPlaying() && (model_->videoAspectRatio() > 0 || model_->hasYouTubeContent());
}

void ScreenSaverInhibitor::update()
{
    if (wantsInhibition()) {
        // Without the pending check a second signal before the answer would send another Inhibit,
        // and its cookie would overwrite the first, which could then no longer be released.
        if (!isInhibiting() && !requestPending_)
            request(Service::screenSaver);
    } else if (isInhibiting()) {
        release(false);
    }
}

void ScreenSaverInhibitor::request(Service service)
{
    QDBusMessage call;
    if (service == Service::screenSaver) {
        call = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService,
                                              QStringLiteral("Inhibit"));
        call << QCoreApplication::applicationName() << reason;
    } else {
        call = QDBusMessage::createMethodCall(portalService, portalPath,
                                              QStringLiteral("org.freedesktop.portal.Inhibit"),
                                              QStringLiteral("Inhibit"));
        call << QString() << portalIdleFlag << QVariantMap{{QStringLiteral("reason"), reason}};
    }
    requestPending_ = true;
    auto *watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, service](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                requestPending_ = false;
                if (finished->isError()) {
                    // The fallback sets requestPending_ again before control returns to the event
                    // loop. If the portal fails too, the flag stays false, and the next signal
                    // that finds video playing starts over with the screensaver service.
                    if (service == Service::screenSaver)
                        request(Service::portal);
                    return;
                }
                if (service == Service::screenSaver)
                    cookie_ = QDBusPendingReply<uint>(*finished).value();
                else
                    portalRequest_ = QDBusPendingReply<QDBusObjectPath>(*finished).value();
                emit isInhibitingChanged();
                // Playback may have paused while the grant was on its way.
                update();
            });
}

void ScreenSaverInhibitor::release(bool waitForService)
{
    QDBusMessage call;
    // At most one of the two is held. The optional is tested, not its number, so a cookie of 0 is
    // released too.
    if (cookie_) {
        call = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService,
                                              QStringLiteral("UnInhibit"));
        call << *cookie_;
        cookie_.reset();
    } else if (portalRequest_) {
        call = QDBusMessage::createMethodCall(portalService, portalRequest_->path(),
                                              QStringLiteral("org.freedesktop.portal.Request"),
                                              QStringLiteral("Close"));
        portalRequest_.reset();
    } else {
        return;
    }
    // The held value is already cleared, so isInhibiting() is false whatever the service answers.
    // Only the destructor blocks, for up to 2000 ms; otherwise the reply is not looked at.
    if (waitForService)
        connection_.call(call, QDBus::Block, releaseTimeoutMilliseconds);
    else
        connection_.asyncCall(call);
    emit isInhibitingChanged();
}
