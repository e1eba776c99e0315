/*
 * add() and clear() both go through change(), which alters the stored record inside resetAround()
 * so that views reload with it. The rows have no copy of their own: rowCount() and data() read the
 * store directly. The callback given to the store resets the model around an empty step, for data
 * that has already been replaced.
 */
#include "recentitems.h"

using namespace Qt::StringLiterals;

RecentItems::RecentItems(QObject *parent)
    : StateListModel(parent)
    , store_(StateFolders::Kind::library, u"recent.json"_s, version, [this] { resetAround([] {}); })
{
}

int RecentItems::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(items().size());
}

QVariant RecentItems::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RecentItem &item = items().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return item.title.isEmpty() ? item.address : item.title;
    case AddressRole:
        return item.address;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentItems::roleNames() const
{
    return {{TitleRole, "title"}, {AddressRole, "address"}};
}

void RecentItems::change(std::function<void(RecentRecord &)> change)
{
    resetAround([&] { store_.change(std::move(change)); });
}

void RecentItems::add(RecentItem item)
{
    if (item.address.isEmpty())
        return;
    if (!item.played.isValid())
        item.played = QDateTime::currentDateTimeUtc();
    // Both addresses must match, so one channel played from two lists keeps two entries. The old
    // entry goes first: replaying one of 20 gives 19, then 20, and nothing falls off the end.
    change([item](RecentRecord &record) {
        record.items.removeIf([&](const RecentItem &each) {
            return each.address == item.address && each.playlistAddress == item.playlistAddress;
        });
        record.items.prepend(item);
        while (record.items.size() > maximumCount)
            record.items.removeLast();
    });
}

void RecentItems::clear()
{
    // Unread items are not among the rows, so a list that looks empty may still have some to
    // clear.
    if (items().isEmpty() && store_.data().unreadItems.isEmpty())
        return;
    change([](RecentRecord &record) {
        record.items.clear();
        record.unreadItems = {};
    });
}
