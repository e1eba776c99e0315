#include "playersurfaceregistry.h"

PlayerRecordingSurface *PlayerSurfaceRegistry::surface() const
{
    return m_view ? m_surface : nullptr;
}

void PlayerSurfaceRegistry::setSurface(PlayerRecordingSurface *surface)
{
    m_surface = surface;
    m_view = surface ? surface->recordingView() : nullptr;
    if (!m_view)
        m_surface = nullptr;
}

void PlayerSurfaceRegistry::clearSurfaceIfShowing(const QQuickItem *view)
{
    if (surface() && m_view == view)
        setSurface(nullptr);
}
