#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <functional>

// A short list kept in a state file, shown as a list model: every change resets the whole model
// (the lists hold a hundred rows at most) and says when the count changed. Main thread only.
class StateListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

signals:
    void countChanged();

protected:
    // Runs `change` (which changes the rows) as one reset.
    void resetAround(const std::function<void()> &change)
    {
        const int before = count();
        beginResetModel();
        change();
        endResetModel();
        if (count() != before)
            emit countChanged();
    }
};
