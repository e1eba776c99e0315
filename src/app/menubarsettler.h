#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Qt Quick's menu bar keeps its "a menu is open" state when Escape closes one of its menus while the
// pointer rests on the bar: the title stays highlighted and merely moving over another title opens
// its menu. This object watches the bar's menus; once the last one has closed and a title is still
// highlighted, it leaves the bar the way the keyboard does (Up closes the current menu for good,
// Escape leaves the bar), so the bar is at rest again.
//
// Main thread only. The bar is not owned.
class MenuBarSettler : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *menuBar READ menuBar WRITE setMenuBar NOTIFY menuBarChanged)

public:
    explicit MenuBarSettler(QObject *parent = nullptr);

    QQuickItem *menuBar() const { return menuBar_; }
    void setMenuBar(QQuickItem *menuBar);

    // Settles the bar now if no menu of it is open and a title is still highlighted. Returns
    // whether it had to.
    bool settle();

signals:
    void menuBarChanged();

private slots:
    void menuClosed();
    void watchMenus();

private:
    QList<QObject *> menus() const;

    QPointer<QQuickItem> menuBar_;
    QList<QMetaObject::Connection> connections_;
};
