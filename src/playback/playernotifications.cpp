/*
 * Creates the process's single notification object on first use and never deletes it.
 */
#include "playernotifications.h"

PlayerNotifications &PlayerNotifications::shared()
{
    static PlayerNotifications *notifications = new PlayerNotifications;
    return *notifications;
}
