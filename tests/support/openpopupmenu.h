#pragma once

#include "popupmenuwindow.h"

#include <QGuiApplication>

// The popup menu that is open now, of all the application's windows; null when none is.
inline PopupMenuWindow *openPopupMenu()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (auto *menu = qobject_cast<PopupMenuWindow *>(window); menu && menu->isOpen())
            return menu;
    }
    return nullptr;
}
