#pragma once

#include "delayedtask.h"
#include "playerengine.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>

// The pause before the reconnection attempt numbered `attempt` (from 0): 1, 2, 4, 8, 15 s, then 30 s
// for every later one.
std::chrono::milliseconds reconnectDelay(int attempt);

// Opens a live stream again after it broke off, with growing pauses (reconnectDelay()) between
// attempts, until it plays or five minutes have passed since it broke off.
//
// It also watches the stream while it plays: a live stream that stalls for stallLimit without a
// new picture (its playlist stopped growing, the server stopped sending) counts as broken off.
//
// The player model owns it and tells it what plays (watch()), what failed (attemptFailed()) and
// when the user moved on (cancel()). Main thread only; the engine and the scheduler outlive it.
class StreamReconnector final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player model makes its reconnector")
    // An attempt is pending or under way: the picture reads "Reconnecting…".
    Q_PROPERTY(bool isReconnecting READ isReconnecting NOTIFY isReconnectingChanged)

public:
    static constexpr std::chrono::minutes giveUpAfter{5};
    static constexpr std::chrono::seconds stallLimit{10};

    StreamReconnector(PlayerEngine &engine, TaskScheduler &scheduler, QObject *parent = nullptr);
    ~StreamReconnector() override;

    bool isReconnecting() const { return isReconnecting_; }

    // The address the engine now plays as a live stream, with its request headers: the one to
    // open again should it break off. Ends any reconnection under way.
    void watch(const QUrl &address, const ItemRequestHeaders &headers);
    // Nothing to watch or reopen any more (stop, a file, another source, the web player).
    void cancel();
    // The engine could not open the address on this attempt; the next one follows its pause.
    void attemptFailed(const QString &reason);

signals:
    void isReconnectingChanged();
    // Five minutes passed without the stream coming back; reconnection has ended, and the caller
    // stops the engine. `reason` is the last failure's.
    void gaveUp(const QString &reason);

private:
    void begin(const QString &reason);
    void scheduleAttempt();
    void attempt();
    void followPlayback();
    void setIsReconnecting(bool value);

    PlayerEngine &engine_;
    DelayedTask attemptTask_;
    DelayedTask giveUpTask_;
    DelayedTask stallTask_;
    QUrl address_;
    ItemRequestHeaders headers_;
    bool isWatching_ = false;
    bool isReconnecting_ = false;
    int attempt_ = 0;
    QString lastReason_;
};
