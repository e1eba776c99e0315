#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Every key the program answers, with what it does, for the Keyboard Shortcuts window: one row
// per line of the table in keyboardshortcutlist.cpp, where a new key gets its line. Rows have a
// `section` (where the keys work), the `keys` as a user presses them and the `action`.
class KeyboardShortcutList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

public:
    enum Role {
        SectionRole = Qt::UserRole + 1,
        KeysRole,
        ActionRole,
    };
    Q_ENUM(Role)

    explicit KeyboardShortcutList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};
