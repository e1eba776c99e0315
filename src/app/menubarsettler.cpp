/*
 * Waits for a menu of the bar to close, lets the event loop turn, then sends key events to the bar
 * if a title is still highlighted with no menu visible. The bar is reached through property and
 * signal names looked up at run time, so these must match what the QML type offers. A change of
 * the menu list rebuilds the connections.
 */
#include "menubarsettler.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlListReference>
#include <QTimer>

MenuBarSettler::MenuBarSettler(QObject *parent)
    : QObject(parent)
{
}

void MenuBarSettler::setMenuBar(QQuickItem *menuBar)
{
    if (menuBar == menuBar_)
        return;
    menuBar_ = menuBar;
    watchMenus();
    if (menuBar)
        connections_.append(connect(menuBar, SIGNAL(menusChanged()), this, SLOT(watchMenus())));
    emit menuBarChanged();
}

void MenuBarSettler::watchMenus()
{
    // Dropping the old connections first keeps a menu that stays in the list from queueing
    // settle() twice for one close.
    for (const auto &connection : std::as_const(connections_))
        disconnect(connection);
    connections_.clear();
    if (!menuBar_)
        return;
    connections_.append(connect(menuBar_, SIGNAL(menusChanged()), this, SLOT(watchMenus())));
    for (QObject *menu : menus())
        connections_.append(connect(menu, SIGNAL(closed()), this, SLOT(menuClosed())));
}

QList<QObject *> MenuBarSettler::menus() const
{
    QList<QObject *> result;
    if (!menuBar_)
        return result;
    const QQmlListReference list(menuBar_, "menus");
    for (qsizetype i = 0; i < list.count(); ++i) {
        if (QObject *menu = list.at(i))
            result.append(menu);
    }
    return result;
}

void MenuBarSettler::menuClosed()
{
    // Moving from one title to the next closes one menu and opens the other: decide once that is done.
    QTimer::singleShot(0, this, &MenuBarSettler::settle);
}

bool MenuBarSettler::settle()
{
    if (!menuBar_)
        return false;
    for (QObject *menu : menus()) {
        // A visible menu means the user has moved on to another title, whose highlight must stay.
        if (menu->property("visible").toBool())
            return false;
    }
    bool highlighted = false;
    const QQmlListReference titles(menuBar_, "contentChildren");
    for (qsizetype i = 0; i < titles.count() && !highlighted; ++i)
        highlighted = titles.at(i) && titles.at(i)->property("highlighted").toBool();
    if (!highlighted)
        return false;
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // sendEvent() delivers before it returns, so Up is handled before Escape is sent.
        QCoreApplication::sendEvent(menuBar_, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(menuBar_, &release);
    }
    return true;
}
