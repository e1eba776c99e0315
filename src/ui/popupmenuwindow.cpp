/*
 * Shows a menu in its own window beside an anchor item and closes it again. popup() stores the
 * anchor, places and shows the window, then takes the grabs; place() turns the anchor into screen
 * coordinates and leaves the choice of side to popupMenuGeometry(). A press outside, a lost focus
 * or a hidden owner all end in dismiss(), which undoes the grabs and connections and does nothing
 * when the menu is already closed.
 */
#include "popupmenuwindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>

QRect popupMenuGeometry(const QRect &anchor, const QSize &preferred, const QRect &available)
{
    const int width = std::min(preferred.width(), available.width());
    // Limiting the width first keeps the upper bound from falling below the lower one, which
    // std::clamp requires. On a screen from 0 to 1920, a 200 wide menu for a button at 1850 moves
    // to 1720.
    const int x = std::clamp(anchor.left(), available.left(), available.left() + available.width() - width);
    const int roomBelow = available.top() + available.height() - (anchor.top() + anchor.height());
    const int roomAbove = anchor.top() - available.top();
    const int height = preferred.height();
    if (height <= roomBelow)
        return {x, anchor.top() + anchor.height(), width, height};
    // With 1080 pixels of height and a button from 1000 to 1030, a 300 high menu has 50 below and
    // 1000 above, so it opens at 700.
    if (height <= roomAbove)
        return {x, anchor.top() - height, width, height};
    // Neither side fits, and a tie goes below. The room is negative when the button lies beyond
    // the usable area, hence the floor of 0.
    if (roomBelow >= roomAbove)
        return {x, anchor.top() + anchor.height(), width, std::max(roomBelow, 0)};
    return {x, available.top(), width, std::max(roomAbove, 0)};
}

PopupMenuWindow::PopupMenuWindow(QWindow *parent)
    : QQuickWindow(parent)
{
    setFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setColor(Qt::transparent);
}

PopupMenuWindow::~PopupMenuWindow() = default;

void PopupMenuWindow::setPreferredSize(QSizeF size)
{
    if (size == preferredSize_)
        return;
    preferredSize_ = size;
    emit preferredSizeChanged();
    if (isOpen_)
        place();
}

void PopupMenuWindow::popup(QQuickItem *anchor)
{
    if (!anchor || !anchor->window())
        return;
    anchor_ = anchor;
    QWindow *owner = anchor->window();
    setTransientParent(owner);
    setScreen(owner->screen());
    place();
    setOpen(true);
    show();
    requestActivate();
    // The grabs keep the pointer and the keys with the menu until it closes.
    setMouseGrabEnabled(true);
    setKeyboardGrabEnabled(true);

    // popup() may run again while the menu is open; dropping the earlier connections keeps one
    // set, tied to the current owner.
    for (const auto &connection : std::as_const(openConnections_))
        disconnect(connection);
    openConnections_ = {
        connect(owner, &QWindow::visibleChanged, this,
                [this](bool visible) {
                    if (!visible)
                        dismiss();
                }),
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state != Qt::ApplicationActive && isOpen_ && !isActive())
                        dismiss();
                }),
    };
}

void PopupMenuWindow::dismiss()
{
    if (!isOpen_)
        return;
    for (const auto &connection : std::as_const(openConnections_))
        disconnect(connection);
    openConnections_.clear();
    // Read before the window is hidden, since hiding can move the focus and lose the answer.
    const bool hadTheKeyboard = QGuiApplication::focusWindow() == this;
    setKeyboardGrabEnabled(false);
    setMouseGrabEnabled(false);
    hide();
    // The keyboard goes back to the window the menu belongs to, as it was before the menu opened
    // (not every window manager hands it back by itself).
    if (QWindow *owner = transientParent(); hadTheKeyboard && owner && owner->isVisible())
        owner->requestActivate();
    // The state changes before the last signal, so a handler of dismissed() already reads isOpen()
    // as false.
    setOpen(false);
    emit dismissed();
}

void PopupMenuWindow::setOpen(bool open)
{
    if (open == isOpen_)
        return;
    isOpen_ = open;
    emit isOpenChanged();
}

void PopupMenuWindow::place()
{
    if (!anchor_ || !anchor_->window())
        return;
    const QPointF topLeft = anchor_->mapToGlobal(QPointF(0, 0));
    const QRect anchorRect(topLeft.toPoint(),
                           QSize(int(std::ceil(anchor_->width())), int(std::ceil(anchor_->height()))));
    const QScreen *where = anchor_->window()->screen();
    const QRect available = where ? where->availableGeometry() : QRect(anchorRect.topLeft(), QSize(1, 1));
    // An unset preferred size is -1 by -1, so the floor of 1 keeps both sides positive; fractions
    // round up so that content is not cut.
    const QSize preferred(std::max(1, int(std::ceil(preferredSize_.width()))),
                          std::max(1, int(std::ceil(preferredSize_.height()))));
    setGeometry(popupMenuGeometry(anchorRect, preferred, available));
}

bool PopupMenuWindow::event(QEvent *event)
{
    // Another window of ours took the focus (the grab was refused or lifted): a menu never stays
    // open behind it.
    if (event->type() == QEvent::FocusOut && isOpen_ && QGuiApplication::focusWindow() &&
        QGuiApplication::focusWindow() != this)
        dismiss();
    return QQuickWindow::event(event);
}

void PopupMenuWindow::mousePressEvent(QMouseEvent *event)
{
    // Under the grab a press anywhere on the screen comes here; one outside the menu only closes it.
    if (!QRectF(QPointF(0, 0), QSizeF(size())).contains(event->position())) {
        event->accept();
        dismiss();
        return;
    }
    QQuickWindow::mousePressEvent(event);
}
