#pragma once

#include "mpvplayerengine.h"
#include "playervideosource.h"

#include <QPointer>

// The product's libmpv engine as the display view reads it, for tests and benchmarks that play real
// media through the real engine (face tracking copies its pictures). Main thread only; the engine is
// not owned.
class MpvEngineVideoSource final : public PlayerVideoSource {
    Q_OBJECT

public:
    explicit MpvEngineVideoSource(MpvPlayerEngine *engine, QObject *parent = nullptr);

    mpv_handle *mpvHandle() const override { return engine_ ? engine_->handle() : nullptr; }
    std::uint64_t currentItemId() const override { return engine_ ? engine_->currentItemId() : 0; }
    QSizeF presentationSize() const override;
    void setRenderContextReady(bool isReady) override;
    PlayerEngine *engine() const override { return engine_; }

private:
    QPointer<MpvPlayerEngine> engine_;
};
