#pragma once

// Reading a window the way an assistive tool does: its accessible objects, found by name.

#include <QAccessible>
#include <QList>
#include <QString>

// Every accessible object under `root` (included), depth first.
inline QList<QAccessibleInterface *> accessibleTree(QAccessibleInterface *root)
{
    QList<QAccessibleInterface *> all;
    if (!root)
        return all;
    all.append(root);
    for (int index = 0; index < root->childCount(); ++index)
        all += accessibleTree(root->child(index));
    return all;
}

// The first object of `all` with that name, or null.
inline QAccessibleInterface *findAccessible(const QList<QAccessibleInterface *> &all, const QString &name)
{
    for (QAccessibleInterface *item : all) {
        if (item->text(QAccessible::Name) == name)
            return item;
    }
    return nullptr;
}
