#include "windowtitlesetter.h"

#include "displaytext.h"
#include "windowfitting.h"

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
    applyPending_ = false;
    QQuickWindow *target = window();
    if (!target)
        return;
    // A title from a playlist can be of any length; the window shows a sane part of it.
    target->setTitle(elidedForDisplay(title_));

    const int inset = int(std::lround(contentTopInset_));
    WindowFitting::Input input;
    const QScreen *screen = target->screen();
    if (screen)
        input.availableArea = screen->availableGeometry();
    input.frameMargins = target->frameMargins();
    input.menuBarHeight = inset;
    input.sidebarShown = sidebarVisible_;
    const QSizeF minimum = WindowFitting::minimumContentSize(input);
    const QSizeF available = WindowFitting::availableContentSize(input);
    const auto onScreen = [&](QSizeF content) {
        return available.isEmpty() ? content : content.boundedTo(available);
    };
    const auto windowSize = [inset](QSizeF content) {
        return QSize(int(std::ceil(content.width())), int(std::ceil(content.height())) + inset);
    };
    target->setMinimumSize(windowSize(minimum));

    const int contentHeight = target->height() - inset;
    if (sidebarVisible_ && target->width() < minimum.width())
        target->resize(windowSize(onScreen(
            QSizeF(minimum.width(), std::max<double>(contentHeight, WindowFitting::sidebarOpeningHeight)))));

    if (!initialSizeApplied) {
        initialSizeApplied = true;
        target->resize(windowSize(
            onScreen(QSizeF(WindowFitting::initialContentWidth, WindowFitting::initialContentHeight))));
        if (screen) {
            QRect frame = target->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            target->setFramePosition(frame.topLeft());
        }
    }
}
