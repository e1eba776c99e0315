/*
 * Creates the one notifier on first use and emits surface clicks through it.
 */
#include "playersurfacenotifications.h"

PlayerSurfaceNotifications &PlayerSurfaceNotifications::shared()
{
    static PlayerSurfaceNotifications notifications;
    return notifications;
}

void postPlayerSurfaceClicked(QWindow *window)
{
    emit PlayerSurfaceNotifications::shared().playerSurfaceClicked(window);
}
