#pragma once

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

// One line of a popup menu: an item with its text and symbol (drawn from the icon table), or a
// separator. `isChecked` marks the current choice for assistive tools; the symbol already shows it.
struct MenuListItem {
    QString text;
    QString symbol;
    bool isSeparator = false;
    bool isChecked = false;
};

// The lines of a popup menu, for a list view that creates only the rows on screen, so a menu of
// tens of thousands of items costs no more to open than one of five. The owner fills the lines and
// acts on `triggered`; the menu's keyboard rules live here: moving between items skips separators
// and wraps around, and typed letters jump to the next item whose text starts with them.
//
// Main thread only.
class MenuListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Menus are filled by their owners")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // How many of the lines are separators (the menu's height follows from the two counts).
    Q_PROPERTY(int separatorCount READ separatorCount NOTIFY countChanged)

public:
    enum Role {
        TextRole = Qt::UserRole + 1,
        IconNameRole,
        IsSeparatorRole,
        IsCheckedRole,
    };
    Q_ENUM(Role)

    // Letters typed further apart than this start a new search.
    static constexpr qint64 typeAheadPauseMilliseconds = 1000;

    explicit MenuListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(items_.size()); }
    int separatorCount() const { return separators_; }
    void setItems(std::vector<MenuListItem> items);
    // Replaces one line in place (a change of the checked item).
    void setItem(int row, MenuListItem item);
    const MenuListItem *itemAt(int row) const;

    // The row a freshly opened menu shows: the checked item, else the first item; -1 if none.
    Q_INVOKABLE int initialRow() const;
    // The item `steps` items away from `row` (negative: upwards), skipping separators and wrapping
    // around; from -1 a step down reaches the first item and a step up the last. -1 without items.
    Q_INVOKABLE int stepRow(int row, int steps) const;
    // The first or last item.
    Q_INVOKABLE int edgeRow(bool last) const;
    // A typed printable text: the row of the next item at or after `row` whose text starts with
    // everything typed since the last pause, ignoring letter case; a repeated single letter moves on
    // to the next such item. -1 when nothing matches (the highlight stays).
    Q_INVOKABLE int typeAhead(const QString &typed, int row);
    // Forgets what was typed (the menu opened or closed).
    Q_INVOKABLE void resetTypeAhead();
    // The user chose `row`: reports it when it is an item, once the event loop runs again.
    Q_INVOKABLE void trigger(int row);

signals:
    void countChanged();
    void triggered(int row);

private:
    bool isItem(int row) const;
    int findPrefix(const QString &prefix, int start) const;

    std::vector<MenuListItem> items_;
    int separators_ = 0;
    QString typed_;
    QElapsedTimer lastTyped_;
};
