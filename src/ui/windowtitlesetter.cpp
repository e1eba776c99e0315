/*
 * Carries the item's stored title, sidebar state and top inset over to its window. The setters and
 * scene changes end in scheduleApply(), which keeps at most one apply() queued, so inputs changed
 * together cost one pass. apply() makes the window calls, with the initial placement last and its
 * flag shared by every instance.
 */
#include "windowtitlesetter.h"

#include "displaytext.h"

#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

bool initialSizeApplied = false;

} // namespace

WindowTitleSetter::WindowTitleSetter(QQuickItem *parent)
    : QQuickItem(parent)
{
}

WindowTitleSetter::~WindowTitleSetter() = default;

bool WindowTitleSetter::hasAppliedInitialSize()
{
    return initialSizeApplied;
}

void WindowTitleSetter::setTitle(const QString &title)
{
    if (title == title_)
        return;
    title_ = title;
    emit titleChanged();
    scheduleApply();
}

void WindowTitleSetter::setSidebarVisible(bool visible)
{
    if (visible == sidebarVisible_)
        return;
    sidebarVisible_ = visible;
    emit sidebarVisibleChanged();
    scheduleApply();
}

void WindowTitleSetter::setContentTopInset(double inset)
{
    if (inset == contentTopInset_)
        return;
    contentTopInset_ = inset;
    emit contentTopInsetChanged();
    scheduleApply();
}

void WindowTitleSetter::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // apply() gives up without a window, so inputs set before the item joined one take effect
    // through this call.
    if (change == ItemSceneChange)
        scheduleApply();
}

void WindowTitleSetter::scheduleApply()
{
    if (applyPending_)
        return;
    applyPending_ = true;
    QMetaObject::invokeMethod(this, &WindowTitleSetter::apply, Qt::QueuedConnection);
}

void WindowTitleSetter::apply()
{
    // Cleared before the early return, since a flag left set would block every later pass.
    applyPending_ = false;
    QQuickWindow *target = window();
    if (!target)
        return;
    // A title from a playlist can be of any length; the window shows a sane part of it.
    target->setTitle(elidedForDisplay(title_));

    const int inset = int(std::lround(contentTopInset_));
    const int minimumWidth = sidebarVisible_ ? minimumContentWidthWithSidebar : minimumContentWidth;
    target->setMinimumSize(QSize(minimumWidth, minimumContentHeight + inset));

    const int contentHeight = target->height() - inset;
    // If the window still reads 700 × 400 with an inset of 30, its content height is 370, so it
    // becomes 780 × 460.
    if (sidebarVisible_ && target->width() < minimumContentWidthWithSidebar)
        target->resize(minimumContentWidthWithSidebar, std::max(contentHeight, sidebarOpeningHeight) + inset);

    if (!initialSizeApplied) {
        initialSizeApplied = true;
        target->resize(initialContentWidth, initialContentHeight + inset);
        if (const QScreen *screen = target->screen()) {
            // Read after the resize, and with the title bar included, so the whole frame is
            // centred.
            QRect frame = target->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            target->setFramePosition(frame.topLeft());
        }
    }
}
