/*
 * Passes a player engine's item and picture size on to a video source's reader: changes are
 * chained signal to signal, and values are read from the engine on each call, the size being empty
 * once the engine is gone.
 */
#include "enginevideosource.h"

MpvEngineVideoSource::MpvEngineVideoSource(MpvPlayerEngine *engine, QObject *parent)
    : PlayerVideoSource(parent)
    , engine_(engine)
{
    connect(engine, &MpvPlayerEngine::currentItemIdChanged, this, &PlayerVideoSource::currentItemIdChanged);
    connect(engine, &MpvPlayerEngine::itemPresentationSizeChanged, this,
            &PlayerVideoSource::presentationSizeChanged);
}

QSizeF MpvEngineVideoSource::presentationSize() const
{
    return engine_ ? QSizeF(engine_->itemPresentationSize()) : QSizeF();
}

void MpvEngineVideoSource::setRenderContextReady(bool isReady)
{
    if (engine_)
        engine_->setRenderContextReady(isReady);
}
