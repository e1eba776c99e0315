/*
 * Holds a menu's lines as a flat list model and works out which row the highlight should move to.
 * The model keeps no highlight itself: callers pass the current row in and get the new one back,
 * or -1 when there is none. Separators are rows like the others, but navigation, search and
 * triggering skip them. Only type-ahead carries state between calls: the text typed so far and the
 * time of the last key.
 */
#include "menulistmodel.h"

#include "systemimages.h"

#include <algorithm>

MenuListModel::MenuListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int MenuListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: rows exist only under the invalid root index.
    return parent.isValid() ? 0 : count();
}

QVariant MenuListModel::data(const QModelIndex &index, int role) const
{
    const MenuListItem *item = itemAt(index.row());
    if (!item || index.column() != 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return item->text;
    case IconNameRole:
        return freedesktopIconName(item->symbol);
    case IsSeparatorRole:
        return item->isSeparator;
    case IsCheckedRole:
        return item->isChecked;
    default:
        return {};
    }
}

QHash<int, QByteArray> MenuListModel::roleNames() const
{
    return {
        {TextRole, "text"},
        {IconNameRole, "iconName"},
        {IsSeparatorRole, "isSeparator"},
        {IsCheckedRole, "isChecked"},
    };
}

void MenuListModel::setItems(std::vector<MenuListItem> items)
{
    const int before = count();
    const int separatorsBefore = separators_;
    beginResetModel();
    items_ = std::move(items);
    separators_ = int(std::count_if(items_.cbegin(), items_.cend(),
                                    [](const MenuListItem &item) { return item.isSeparator; }));
    endResetModel();
    // The separator count matters as well: swapping an item for a separator keeps the number of
    // rows but still has to be announced.
    if (count() != before || separators_ != separatorsBefore)
        emit countChanged();
}

void MenuListModel::setItem(int row, MenuListItem item)
{
    if (row < 0 || row >= count())
        return;
    // A line keeps its kind, so the menu's height stays what it was.
    item.isSeparator = items_[static_cast<size_t>(row)].isSeparator;
    items_[static_cast<size_t>(row)] = std::move(item);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

// The pointer refers into items_, so it must not be kept across setItems(), which replaces the
// storage.
const MenuListItem *MenuListModel::itemAt(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    return &items_[static_cast<size_t>(row)];
}

bool MenuListModel::isItem(int row) const
{
    const MenuListItem *item = itemAt(row);
    return item && !item->isSeparator;
}

int MenuListModel::initialRow() const
{
    for (int row = 0; row < count(); ++row) {
        if (isItem(row) && items_[static_cast<size_t>(row)].isChecked)
            return row;
    }
    // Nothing is checked, so the first selectable row is used, or -1 in a menu that is empty or
    // all separators.
    return edgeRow(false);
}

int MenuListModel::stepRow(int row, int steps) const
{
    const int rows = count();
    // At least one selectable row must exist from here on; without it a single wrapping step would
    // loop forever.
    if (edgeRow(false) < 0 || steps == 0)
        return isItem(row) ? row : edgeRow(false);
    const int direction = steps > 0 ? 1 : -1;
    // A row outside the list starts just beyond the edge, so one step down lands on row 0 and one
    // step up on the last row.
    int current = row < 0 || row >= rows ? (direction > 0 ? -1 : rows) : row;
    int remaining = steps > 0 ? steps : -steps;
    // A long step (a page) stops at the end instead of wrapping past it.
    const bool wraps = remaining == 1;
    int last = isItem(row) ? row : -1;
    while (remaining > 0) {
        int next = current + direction;
        if (next < 0 || next >= rows) {
            // With items at rows 0, 2 and 3 and a separator at 1, ten steps down from 0 pass 2 and
            // 3 and stop at 3, while one step down from 3 wraps to 0.
            if (!wraps)
                return last >= 0 ? last : edgeRow(direction > 0);
            next = direction > 0 ? 0 : rows - 1;
        }
        current = next;
        if (isItem(current)) {
            last = current;
            --remaining;
        }
    }
    return current;
}

int MenuListModel::edgeRow(bool last) const
{
    if (last) {
        for (int row = count() - 1; row >= 0; --row) {
            if (isItem(row))
                return row;
        }
    } else {
        for (int row = 0; row < count(); ++row) {
            if (isItem(row))
                return row;
        }
    }
    return -1;
}

int MenuListModel::findPrefix(const QString &prefix, int start) const
{
    const int rows = count();
    for (int offset = 0; offset < rows; ++offset) {
        // The modulo lets `start` be one past the last row and makes the search come round to the
        // rows before it, so a sole match is found again wherever the search began.
        const int row = (start + offset) % rows;
        if (isItem(row) && items_[static_cast<size_t>(row)].text.startsWith(prefix, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

int MenuListModel::typeAhead(const QString &typed, int row)
{
    if (typed.isEmpty() || count() == 0)
        return -1;
    // After a pause the next key begins a new prefix instead of extending the old one.
    if (!lastTyped_.isValid() || lastTyped_.elapsed() > typeAheadPauseMilliseconds)
        typed_.clear();
    lastTyped_.start();
    const int current = row < 0 || row >= count() ? 0 : row;
    // The same letter again moves on among the items that start with it.
    if (typed_.size() == 1 && typed.size() == 1 && typed_.compare(typed, Qt::CaseInsensitive) == 0)
        return findPrefix(typed_, current + 1);
    typed_ += typed;
    // A longer prefix may still match the highlighted item itself.
    const int match = findPrefix(typed_, typed_.size() > typed.size() ? current : current + 1);
    return match;
}

void MenuListModel::resetTypeAhead()
{
    typed_.clear();
    lastTyped_.invalidate();
}

// Reported from the event loop: whatever the choice starts (a dialog, a change that takes the bar
// away) never runs inside the menu's own handler, nor depends on the menu staying alive.
void MenuListModel::trigger(int row)
{
    if (isItem(row))
        QMetaObject::invokeMethod(
            this, [this, row] { emit triggered(row); }, Qt::QueuedConnection);
}
