/*
 * Passes the engine's change signals on as the source's own and hands calls to the engine. Once
 * the engine is destroyed the QPointer reads null: the size is then invalid and readiness is
 * dropped.
 */
#include "enginevideosource.h"

MpvEngineVideoSource::MpvEngineVideoSource(MpvPlayerEngine *engine, QObject *parent)
    : PlayerVideoSource(parent)
    , m_engine(engine)
{
    connect(engine, &MpvPlayerEngine::currentItemIdChanged, this, &PlayerVideoSource::currentItemIdChanged);
    connect(engine, &MpvPlayerEngine::itemPresentationSizeChanged, this,
            &PlayerVideoSource::presentationSizeChanged);
}

QSizeF MpvEngineVideoSource::presentationSize() const
{
    return m_engine ? QSizeF(m_engine->itemPresentationSize()) : QSizeF();
}

void MpvEngineVideoSource::setRenderContextReady(bool isReady)
{
    if (m_engine)
        m_engine->setRenderContextReady(isReady);
}
