#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

class PlayerModel;
class PlayerNotifications;

// What a key press asks of the player, by the shortcut table: arrows skip (5 s plain, 20 s with
// Alt, 60 s with Ctrl, 300 s with Ctrl+Alt; Shift or Meta alone leave them to others), Ctrl+K
// stops, Space plays or pauses. Page Down and Page Up change to the next and previous channel,
// Backspace to the channel before, a digit (of the main keys or the keypad) types a channel
// number, and Escape ends the typing; these go without Ctrl, Alt and Meta. Only Shift, Ctrl, Alt
// and Meta are looked at (the keypad flag that arrows and keypad digits carry is ignored).
//
// K is the key at K's place on the keyboard, whatever the layout makes it type (Л on a Russian
// layout, Κ on a Greek one): `nativeScanCode` is the X/XKB key code of the press, 0 for a press
// that carries none (then the key's symbol decides).
struct ShortcutAction {
    enum class Kind {
        skip,
        stop,
        togglePlayback,
        nextChannel,
        previousChannel,
        lastChannel,
        channelDigit,
        cancelChannelNumber
    };
    Kind kind = Kind::togglePlayback;
    double skipSeconds = 0; // negative for backward
    int digit = 0;          // channelDigit: 0 to 9
};
std::optional<ShortcutAction> shortcutActionFor(int key, Qt::KeyboardModifiers modifiers,
                                                quint32 nativeScanCode = 0);

// Application-wide filter for key presses of the application's windows. Key repeats, keys pressed
// while a text input has the focus (in the window of the press or, for a popup such as a
// completion list, in the window that has the keyboard focus), Space on a focused button and the
// plain side arrows on a focused slider, keys of a popup menu and every key
// while a modal window (an alert, a file dialog) is open pass on; a key of the shortcut table runs
// its command on the model and reaches nothing else (no item, no shortcut, no menu). Once the
// model is gone every key passes on. The channel keys go to the model's channel zapper while a
// channel list is loaded (otherwise they pass on), Escape only while a channel number is being
// typed. Installed on the application object while it lives; main
// thread.
class KeyboardShortcutMonitor final : public QObject {
    Q_OBJECT

public:
    explicit KeyboardShortcutMonitor(PlayerModel *model, QObject *parent = nullptr);
    ~KeyboardShortcutMonitor() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<PlayerModel> model_;
};

// Application-wide filter that reports every mouse move of the application's windows as
// PlayerNotifications::playerMouseMoved with that window, and passes the event on unchanged. The
// notifications must outlive the monitor.
class MouseMovedMonitor final : public QObject {
    Q_OBJECT

public:
    explicit MouseMovedMonitor(PlayerNotifications &notifications, QObject *parent = nullptr);
    ~MouseMovedMonitor() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PlayerNotifications &notifications_;
};
