/*
 * Gathers changes of the title, the sidebar and the top inset into one queued step that configures
 * the window. The setters and a change of scene call scheduleApply(), which posts apply() unless
 * one is already waiting, so several changes in a row cost one step. apply() describes the window
 * to WindowFitting and applies the answers in order: the minimum, the widening for the sidebar,
 * then the first size.
 */
#include "windowtitlesetter.h"

#include "displaytext.h"
#include "windowfitting.h"

#include <QQuickWindow>
#include <QScreen>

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
    // Cleared before the window is touched, so a change made while this step runs posts another
    // one instead of being lost.
    applyPending_ = false;
    QQuickWindow *target = window();
    if (!target)
        return;
    // A title from a playlist can be of any length; the window shows a sane part of it.
    target->setTitle(elidedForDisplay(title_));

    WindowFitting::Input input;
    const QScreen *screen = target->screen();
    if (screen)
        input.availableArea = screen->availableGeometry();
    input.frameMargins = target->frameMargins();
    // In whole pixels: an inset of 30.6 counts as 31, and a window 461 high then has 430 of
    // content.
    input.menuBarHeight = std::round(contentTopInset_);
    input.sidebarShown = sidebarVisible_;
    input.contentSize = QSizeF(target->width(), target->height() - input.menuBarHeight);
    input.framePosition = target->frameGeometry().topLeft();
    target->setMinimumSize(WindowFitting::minimumWindowSize(input));

    const QRect widened = WindowFitting::sidebarOpenedGeometry(input);
    if (!widened.isEmpty())
        target->setGeometry(widened);

    if (!initialSizeApplied) {
        initialSizeApplied = true;
        target->resize(WindowFitting::initialWindowSize(input));
        if (screen) {
            // Read after the resize, so that the frame is centred at its new size.
            QRect frame = target->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            target->setFramePosition(frame.topLeft());
        }
    }
}
