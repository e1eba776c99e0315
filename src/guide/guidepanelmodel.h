#pragma once

#include "guideindex.h"
#include "guidetext.h"

#include <QAbstractListModel>

#include <memory>
#include <optional>

// The "Programme Guide" panel: one channel's programmes from the start of today through the coming
// days, time and title, the one on now marked; a description for the row selected. Rows carry the
// day they fall on, for the view's day headings.
//
// Main thread only. The index is shared with the guide and read only.
class GuidePanelModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(QString channelName READ channelName NOTIFY channelChanged)
    // What the panel says when there is nothing to list; empty while it lists programmes.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY channelChanged)
    // The row on now, -1 when none is.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentRowChanged)
    Q_PROPERTY(int selectedRow READ selectedRow WRITE setSelectedRow NOTIFY selectedRowChanged)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectedRowChanged)
    Q_PROPERTY(QString selectedTimeText READ selectedTimeText NOTIFY selectedRowChanged)
    Q_PROPERTY(QString selectedDescription READ selectedDescription NOTIFY selectedRowChanged)

public:
    enum Role { TimeTextRole = Qt::UserRole + 1, TitleRole, DayTextRole, IsCurrentRole, AccessibleTextRole };
    Q_ENUM(Role)

    explicit GuidePanelModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isOpen() const { return isOpen_; }
    QString channelName() const { return channelName_; }
    QString emptyText() const;
    int currentRow() const { return currentRow_; }
    int selectedRow() const { return selectedRow_; }
    void setSelectedRow(int row);
    QString selectedTitle() const;
    QString selectedTimeText() const;
    QString selectedDescription() const;

    // Opens the panel on `channel` of `index` (-1 or a null index: none, the panel says so).
    void show(const QString &channelName, std::shared_ptr<const GuideIndex> index, qint32 channel,
              qint64 nowSeconds, GuideTextStyle style = {});
    // The time moved on: the mark follows.
    void setNow(qint64 nowSeconds);
    Q_INVOKABLE void close();

signals:
    void isOpenChanged();
    void channelChanged();
    void currentRowChanged();
    void selectedRowChanged();

private:
    const GuideProgramme &programme(int row) const;
    int rowOnAt(qint64 seconds) const;

    bool isOpen_ = false;
    QString channelName_;
    std::shared_ptr<const GuideIndex> index_;
    bool hasChannel_ = false;
    std::span<const GuideProgramme> programmes_;
    qint64 nowSeconds_ = 0;
    GuideTextStyle style_;
    int currentRow_ = -1;
    int selectedRow_ = -1;
};
