#pragma once

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

// The first item under `item` (or itself, in the order of the items' tree) that shows `text`.
inline QQuickItem *itemWithText(QQuickItem *item, const QString &text)
{
    if (item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = itemWithText(child, text))
            return found;
    }
    return nullptr;
}

// The application's shown Qt Quick window named `name`, or null.
inline QQuickWindow *shownQuickWindow(const QString &name)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == name && window->isVisible())
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

// Where `item` ends, downward, in its window.
inline qreal bottomInWindow(const QQuickItem *item)
{
    return item->mapToScene(QPointF(0, item->height())).y();
}
