/*
 * Keeps a raw surface pointer usable by pairing it with a weak pointer to its view: once the view
 * is destroyed, surface() returns null.
 */
#include "playersurfaceregistry.h"

PlayerRecordingSurface *PlayerSurfaceRegistry::surface() const
{
    return view_ ? surface_ : nullptr;
}

void PlayerSurfaceRegistry::setSurface(PlayerRecordingSurface *surface)
{
    surface_ = surface;
    view_ = surface ? surface->recordingView() : nullptr;
    if (!view_)
        surface_ = nullptr;
}

void PlayerSurfaceRegistry::clearSurfaceIfShowing(const QQuickItem *view)
{
    if (surface() && view_ == view)
        setSurface(nullptr);
}
