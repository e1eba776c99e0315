#pragma once

#include "libraryrecords.h"
#include "statefile.h"
#include "statelistmodel.h"

#include <QtQml/qqmlregistration.h>

// What was played lately (recent.json in the library folder), newest first, at most
// `maximumCount`: files, streams, video-service links, and channels with the list they came from.
// Playing something again moves it to the top. Main thread only.
class RecentItems : public StateListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player's library makes the recent items")

public:
    static constexpr int version = 1;
    static constexpr int maximumCount = 20;

    enum Role { TitleRole = Qt::UserRole + 1, AddressRole };
    Q_ENUM(Role)

    explicit RecentItems(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<RecentItem> &items() const { return store_.data().items; }

    void add(RecentItem item);
    Q_INVOKABLE void clear();

    StateFile &file() { return store_.file(); }

private:
    void change(std::function<void(RecentRecord &)> change);

    JsonStore<RecentRecord> store_;
};
