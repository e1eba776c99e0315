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

    mpv_handle *mpvHandle() const override { return m_engine ? m_engine->handle() : nullptr; }
    std::uint64_t currentItemId() const override { return m_engine ? m_engine->currentItemId() : 0; }
    QSizeF presentationSize() const override;
    void setRenderContextReady(bool isReady) override;
    PlayerEngine *engine() const override { return m_engine; }

private:
    QPointer<MpvPlayerEngine> m_engine;
};
