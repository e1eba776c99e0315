#include "eventmonitors.h"

#include "channelzapper.h"
#include "playermodel.h"
#include "playernotifications.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QWindow>

namespace {

// A text field or text area of any toolkit accepts input-method text while it has the focus.
bool isTextInput(QObject *object)
{
    if (!object) {
        return false;
    }
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(object, &query);
    return query.value(Qt::ImEnabled).toBool();
}

QObject *focusObjectFor(QObject *receiver)
{
    if (auto *window = qobject_cast<QWindow *>(receiver)) {
        return window->focusObject();
    }
    return receiver;
}

// Keys of a menu or a dialog in front of the player are theirs: those of a popup window, and all of
// them while a modal window is open.
bool isForWindowInFront(QObject *receiver)
{
    if (QGuiApplication::modalWindow()) {
        return true;
    }
    const QWindow *window = qobject_cast<QWindow *>(receiver);
    if (!window) {
        window = QGuiApplication::focusWindow();
    }
    return window && window->type() == Qt::Popup;
}

// A control with the keyboard focus that answers this key itself: Space presses a focused button
// (a menu button opens its menu), the plain left and right arrows move a focused slider. Without
// such a focus the keys keep their shortcuts.
bool isTakenByFocusedControl(QObject *focus, const QKeyEvent &key)
{
    if (!focus || key.modifiers() != Qt::NoModifier) {
        return false;
    }
    switch (key.key()) {
    case Qt::Key_Space:
        return focus->inherits("QQuickAbstractButton");
    case Qt::Key_Left:
    case Qt::Key_Right:
        return focus->inherits("QQuickSlider");
    default:
        return false;
    }
}

// Key code of the K key's place (evdev KEY_K, 37, plus the X offset of 8).
constexpr quint32 physicalKeyK = 45;

} // namespace

std::optional<ShortcutAction> shortcutActionFor(int key, Qt::KeyboardModifiers modifiers,
                                                quint32 nativeScanCode)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    const bool other = modifiers.testFlag(Qt::ShiftModifier) || modifiers.testFlag(Qt::MetaModifier);

    const bool isKeyK = nativeScanCode != 0 ? nativeScanCode == physicalKeyK : key == Qt::Key_K;
    if (isKeyK) {
        if (ctrl) {
            return ShortcutAction{ShortcutAction::Kind::stop, 0};
        }
        return std::nullopt;
    }
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        double seconds = 0;
        if (ctrl && alt) {
            seconds = 300;
        } else if (ctrl) {
            seconds = 60;
        } else if (alt) {
            seconds = 20;
        } else if (other) {
            return std::nullopt;
        } else {
            seconds = 5;
        }
        return ShortcutAction{ShortcutAction::Kind::skip, key == Qt::Key_Left ? -seconds : seconds};
    }
    case Qt::Key_Space:
        return ShortcutAction{ShortcutAction::Kind::togglePlayback, 0};
    default:
        break;
    }
    // Shift is part of typing a digit on some layouts (French), so only the command modifiers count.
    if (ctrl || alt || modifiers.testFlag(Qt::MetaModifier)) {
        return std::nullopt;
    }
    switch (key) {
    case Qt::Key_PageDown:
        return ShortcutAction{ShortcutAction::Kind::nextChannel};
    case Qt::Key_PageUp:
        return ShortcutAction{ShortcutAction::Kind::previousChannel};
    case Qt::Key_Backspace:
        return ShortcutAction{ShortcutAction::Kind::lastChannel};
    case Qt::Key_Escape:
        return ShortcutAction{ShortcutAction::Kind::cancelChannelNumber};
    default:
        break;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return ShortcutAction{ShortcutAction::Kind::channelDigit, 0, key - Qt::Key_0};
    }
    return std::nullopt;
}

namespace {

// Whether the zapper takes the key now: the channel keys need a list, Escape a number being typed.
bool zapperTakes(const ShortcutAction &action, const ChannelZapper &zapper)
{
    switch (action.kind) {
    case ShortcutAction::Kind::nextChannel:
    case ShortcutAction::Kind::previousChannel:
    case ShortcutAction::Kind::lastChannel:
    case ShortcutAction::Kind::channelDigit:
        return zapper.canZap();
    case ShortcutAction::Kind::cancelChannelNumber:
        return zapper.isEnteringNumber();
    default:
        return true;
    }
}

} // namespace

KeyboardShortcutMonitor::KeyboardShortcutMonitor(PlayerModel *model, QObject *parent)
    : QObject(parent)
    , model_(model)
{
    QCoreApplication::instance()->installEventFilter(this);
}

KeyboardShortcutMonitor::~KeyboardShortcutMonitor()
{
    if (QCoreApplication *application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool KeyboardShortcutMonitor::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A key press reaches its window first and is then handed on to the focused item or widget;
    // deciding at the window decides for the whole delivery. Before the press, shortcuts and menus
    // are offered the key through ShortcutOverride: claiming it there keeps them from firing.
    const bool press = type == QEvent::KeyPress && watched->isWindowType();
    if (!press && type != QEvent::ShortcutOverride) {
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    // A popup (a completion list under a text field) gets the keys of the field it serves, which
    // keeps the keyboard focus.
    if (!model_ || key->isAutoRepeat() || isForWindowInFront(watched) ||
        isTextInput(focusObjectFor(watched)) || isTextInput(QGuiApplication::focusObject())) {
        return false;
    }
    if (isTakenByFocusedControl(focusObjectFor(watched), *key)) {
        // The press goes on to the control; no shortcut may take it first.
        if (type == QEvent::ShortcutOverride) {
            key->accept();
            return true;
        }
        return false;
    }
    const std::optional<ShortcutAction> action =
        shortcutActionFor(key->key(), key->modifiers(), key->nativeScanCode());
    if (!action || !zapperTakes(*action, *model_->zapper())) {
        return false;
    }
    key->accept();
    if (type == QEvent::ShortcutOverride) {
        return true;
    }
    switch (action->kind) {
    case ShortcutAction::Kind::skip:
        model_->skip(action->skipSeconds);
        break;
    case ShortcutAction::Kind::stop:
        model_->stop();
        break;
    case ShortcutAction::Kind::togglePlayback:
        model_->togglePlayback();
        break;
    case ShortcutAction::Kind::nextChannel:
        model_->zapper()->nextChannel();
        break;
    case ShortcutAction::Kind::previousChannel:
        model_->zapper()->previousChannel();
        break;
    case ShortcutAction::Kind::lastChannel:
        model_->zapper()->lastChannel();
        break;
    case ShortcutAction::Kind::channelDigit:
        model_->zapper()->enterDigit(action->digit);
        break;
    case ShortcutAction::Kind::cancelChannelNumber:
        model_->zapper()->cancelNumberEntry();
        break;
    }
    return true;
}

MouseMovedMonitor::MouseMovedMonitor(PlayerNotifications &notifications, QObject *parent)
    : QObject(parent)
    , notifications_(notifications)
{
    QCoreApplication::instance()->installEventFilter(this);
}

MouseMovedMonitor::~MouseMovedMonitor()
{
    if (QCoreApplication *application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool MouseMovedMonitor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove && watched->isWindowType()) {
        emit notifications_.playerMouseMoved(static_cast<QWindow *>(watched));
    }
    return false;
}
