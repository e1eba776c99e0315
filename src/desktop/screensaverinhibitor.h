#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>

#include <optional>

class PlayerModel;

// Keeps the screen awake while video plays: the screensaver and screen blanking are inhibited while
// the model plays a picture (a native video, or the web player) and released as soon as it pauses,
// stops or turns to sound only, and when this object goes (the window closed).
//
// The session's org.freedesktop.ScreenSaver (Inhibit, UnInhibit) is asked first; where it is
// missing or refuses, the desktop portal's Inhibit (idle) stands in, released by closing its request.
// Calls go out without waiting; a grant that arrives after playback stopped is handed back at once.
// Without a bus, or with neither service, nothing happens and nothing is reported.
//
// Thread: main thread only. The model is not owned and must outlive this object.
class ScreenSaverInhibitor final : public QObject {
    Q_OBJECT

public:
    ScreenSaverInhibitor(PlayerModel *model, QDBusConnection connection, QObject *parent = nullptr);
    // Releases a held inhibition, waiting briefly for the service to take the release. A grant still
    // on its way is handed back by the service itself once the player's bus connection closes.
    ~ScreenSaverInhibitor() override;

    // The screen is kept awake now (a grant is held).
    bool isInhibiting() const { return cookie_.has_value() || portalRequest_.has_value(); }

signals:
    void isInhibitingChanged();

private:
    enum class Service { screenSaver, portal };

    bool wantsInhibition() const;
    void update();
    void request(Service service);
    void release(bool waitForService);

    PlayerModel *model_;
    QDBusConnection connection_;
    bool requestPending_ = false;
    std::optional<uint> cookie_;
    std::optional<QDBusObjectPath> portalRequest_;
};
