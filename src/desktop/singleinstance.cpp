#include "singleinstance.h"

#include "openablemedia.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

const QString SingleInstance::serviceName = QStringLiteral("org.tavrin.MediaPlayer");
const QString SingleInstance::objectPath = QStringLiteral("/org/tavrin/MediaPlayer");

namespace {
const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
} // namespace

// The desktop's application interface as QtDBus exports it.
class ApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(SingleInstance *instance)
        : QDBusAbstractAdaptor(instance)
        , instance_(instance)
    {
    }

public slots:
    void Activate(const QVariantMap &platformData)
    {
        emit instance_->activateRequested(activationToken(platformData));
    }

    // The player opens one thing at a time: the first address it can play.
    void Open(const QStringList &uris, const QVariantMap &platformData)
    {
        for (const QString &uri : uris) {
            const QUrl url(uri);
            if (isOpenableMediaURL(url)) {
                emit instance_->openRequested(url);
                break;
            }
        }
        emit instance_->activateRequested(activationToken(platformData));
    }

    // The player has no actions of its own.
    void ActivateAction(const QString &, const QVariantList &, const QVariantMap &) {}

private:
    static QString activationToken(const QVariantMap &platformData)
    {
        return platformData.value(QStringLiteral("activation-token")).toString();
    }

    SingleInstance *instance_;
};

SingleInstance::SingleInstance(QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , connection_(std::move(connection))
{
    new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance()
{
    if (registered_) {
        connection_.unregisterService(serviceName);
        connection_.unregisterObject(objectPath);
    }
}

SingleInstance::Role SingleInstance::start(const std::optional<QUrl> &url)
{
    if (!connection_.isConnected() || !connection_.interface())
        return Role::alone;
    if (!connection_.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return Role::alone;
    // Owning the name is the test of being first: the bus grants it to exactly one launch.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claimed =
        connection_.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                                 QDBusConnectionInterface::DontAllowReplacement);
    if (claimed.isValid() && claimed.value() == QDBusConnectionInterface::ServiceRegistered) {
        registered_ = true;
        return Role::primary;
    }
    connection_.unregisterObject(objectPath);

    QDBusMessage request =
        QDBusMessage::createMethodCall(serviceName, objectPath, applicationInterface,
                                       url ? QStringLiteral("Open") : QStringLiteral("Activate"));
    if (url)
        request << QStringList{url->toString(QUrl::FullyEncoded)};
    // The desktop's permission to bring a window forward, given to this launch, goes to the window
    // that comes forward instead.
    QVariantMap platformData;
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty())
        platformData.insert(QStringLiteral("activation-token"), token);
    request << platformData;
    // Waiting runs the event loop (there is no window yet), so a player in this same process, as in
    // the tests, can answer too.
    const QDBusMessage reply = connection_.call(request, QDBus::BlockWithGui, int(handOverTimeout.count()));
    return reply.type() == QDBusMessage::ReplyMessage ? Role::handedOver : Role::alone;
}

#include "singleinstance.moc"
