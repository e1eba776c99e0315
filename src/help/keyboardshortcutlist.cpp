/*
 * Serves a constant table as a flat, read-only list model for QML. Row numbers are table indexes:
 * rowCount() gives the table's length, data() picks one column of a row by role, and roleNames()
 * gives QML the names of those roles. As the table cannot change while the program runs, the model
 * has no rows to announce as added, removed or altered.
 */
#include "keyboardshortcutlist.h"

#include <iterator>

namespace {

// Plain pointers to string literals keep the table constexpr; data() makes a QString when a cell
// is asked for.
struct Shortcut {
    // Written out in full on each row, since a row has no other link to its section.
    const char16_t *section;
    const char16_t *keys;
    const char16_t *action;
};

// In the order the window lists them; the rows of one section stay together.
constexpr Shortcut shortcuts[] = {
    {u"Playback", u"Space", u"Play or pause (while no button has the keyboard focus)"},
    {u"Playback", u"Ctrl+K", u"Stop"},
    {u"Playback", u"\u2190 / \u2192", u"Back or forward 5 seconds"},
    {u"Playback", u"Alt+\u2190 / Alt+\u2192", u"Back or forward 20 seconds"},
    {u"Playback", u"Ctrl+\u2190 / Ctrl+\u2192", u"Back or forward 60 seconds"},
    {u"Playback", u"Ctrl+Alt+\u2190 / Ctrl+Alt+\u2192", u"Back or forward 5 minutes"},
    {u"Playback", u"Ctrl+M", u"Mute or unmute"},
    {u"Playback", u"Mouse wheel over the seek slider", u"Back or forward 5 seconds a notch"},
    {u"Channels", u"Page Down", u"Next Channel"},
    {u"Channels", u"Page Up", u"Previous Channel"},
    {u"Channels", u"Backspace", u"Last Channel"},
    {u"Channels", u"Digits", u"Channel 12: the channel of that number plays 1.5 s after the last digit"},
    {u"Channels", u"Escape", u"Cancel a channel number being typed"},
    {u"Window", u"Ctrl+O", u"Open a media file"},
    {u"Window", u"Ctrl+Q", u"Quit"},
    {u"Window", u"F11", u"Enter or leave full screen"},
    {u"Window", u"Double click on the picture", u"Enter or leave full screen"},
    {u"Window", u"Escape", u"Leave full screen (an open menu closes first)"},
    {u"Controls", u"Tab / Shift+Tab", u"Move the keyboard focus between the controls"},
    {u"Controls", u"Space or Return", u"Press the focused button, or open the focused menu"},
    {u"Controls", u"\u2190 / \u2192 on a slider", u"Move the focused slider"},
    {u"Menus", u"\u2191 / \u2193, Page Up / Page Down, Home / End", u"Move the highlight"},
    {u"Menus", u"Return", u"Choose the highlighted item"},
    {u"Menus", u"Letters", u"Jump to the next item starting with them"},
    {u"Menus", u"Escape", u"Close the menu"},
    {u"Sidebar", u"Return in the address field", u"Open the stream, video link or playlist"},
};

} // namespace

KeyboardShortcutList::KeyboardShortcutList(QObject *parent)
    : QAbstractListModel(parent)
{
}

int KeyboardShortcutList::rowCount(const QModelIndex &parent) const
{
    // A valid parent is one of the rows, and rows have no children. Returning the table's length
    // there would make the list look like an endless tree.
    return parent.isValid() ? 0 : static_cast<int>(std::size(shortcuts));
}

QVariant KeyboardShortcutList::data(const QModelIndex &index, int role) const
{
    // Turns away an invalid index, one from another model, one with a parent and one whose row is
    // out of range, so the table access below stays within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Shortcut &shortcut = shortcuts[index.row()];
    switch (role) {
    case SectionRole:
        return QString::fromUtf16(shortcut.section);
    case KeysRole:
    // A view that asks for no role of its own gets the keys as the row's text.
    case Qt::DisplayRole:
        return QString::fromUtf16(shortcut.keys);
    case ActionRole:
        return QString::fromUtf16(shortcut.action);
    // An invalid QVariant tells a view that there is nothing for this role.
    default:
        return {};
    }
}

QHash<int, QByteArray> KeyboardShortcutList::roleNames() const
{
    // Replaces the names of the base class, so QML sees these three and not "display".
    return {{SectionRole, "section"}, {KeysRole, "keys"}, {ActionRole, "action"}};
}
