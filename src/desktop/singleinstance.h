#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <optional>

// One player per desktop session. The first launch owns the bus name org.tavrin.MediaPlayer and
// serves the desktop's application interface (org.freedesktop.Application: Activate, Open) at
// /org/tavrin/MediaPlayer; a later launch hands what it was asked to open to that player and ends,
// so a file opened from the file manager plays in the window that is already there.
//
// Thread: main thread only. Without a bus every launch is its own player, as before.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    static const QString serviceName;
    static const QString objectPath;
    // How long a later launch waits for the running player to take its request (that player may
    // itself still be starting).
    static constexpr std::chrono::milliseconds handOverTimeout{20'000};

    enum class Role {
        // This launch is the session's player and takes the requests of later launches.
        primary,
        // Another player of the session took the request; this launch has nothing left to do.
        handedOver,
        // No bus, or the running player did not answer: this launch plays on its own.
        alone,
    };
    Q_ENUM(Role)

    explicit SingleInstance(QDBusConnection connection, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the session's player, or hands `url` (or, without one, the request to come to the
    // front) to the player that already is. Blocks while the other player answers.
    Role start(const std::optional<QUrl> &url);

signals:
    // A later launch asks to open `url` (always one isOpenableMediaURL() accepts).
    void openRequested(const QUrl &url);
    // A later launch asks the window to come to the front; `activationToken` is the desktop's
    // permission to do so that the launch was given (Wayland's xdg-activation), empty for none.
    void activateRequested(const QString &activationToken);

private:
    friend class ApplicationAdaptor;

    QDBusConnection connection_;
    bool registered_ = false;
};
