#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QtQml/qqmlregistration.h>

// Where a popup menu of `preferred` size opens for a button at `anchor` on a screen whose usable
// area is `available` (all in screen coordinates): under the button when it fits there, else above
// it when it fits there, else on the side with more room and cut to that room (the menu then
// scrolls). It is moved sideways to stay on the screen and is never wider than the screen.
QRect popupMenuGeometry(const QRect &anchor, const QSize &preferred, const QRect &available);

// A menu as its own top-level popup window, so it may reach beyond the window it belongs to.
// PopupMenu.qml fills it with a list of the menu's lines and sets `preferredSize` to the size of
// all of them.
//
// While it is open it has the pointer and the keyboard to itself (an X11 grab, as desktop menus
// do): a press outside it closes it and reaches nothing else, and keys go to the menu, never to
// the window behind. It also closes when its window hides or the application loses the focus.
//
// Main thread only.
class PopupMenuWindow : public QQuickWindow {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF preferredSize READ preferredSize WRITE setPreferredSize NOTIFY preferredSizeChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)

public:
    explicit PopupMenuWindow(QWindow *parent = nullptr);
    ~PopupMenuWindow() override;

    QSizeF preferredSize() const { return preferredSize_; }
    void setPreferredSize(QSizeF size);
    bool isOpen() const { return isOpen_; }

    // Opens the menu for the button `anchor` (under or above it, see popupMenuGeometry()).
    Q_INVOKABLE void popup(QQuickItem *anchor);
    // Closes the menu; `dismissed` follows.
    Q_INVOKABLE void dismiss();

signals:
    void preferredSizeChanged();
    void isOpenChanged();
    // The menu has closed, whether by a choice, Escape or a press outside it.
    void dismissed();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void place();
    void setOpen(bool open);

    QSizeF preferredSize_;
    QPointer<QQuickItem> anchor_;
    bool isOpen_ = false;
    QList<QMetaObject::Connection> openConnections_;
};
