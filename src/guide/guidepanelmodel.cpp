/*
 * Lists one channel's programmes as a span into the shared index, copying none of them. show()
 * picks the channel, cuts off what ended before today and sets the current and selected rows;
 * setNow() later moves only the mark. Texts are made when the view asks for them. Rows are
 * positions in the span, not in the index's programmes(), and index_ must be held for as long as
 * the span points into it.
 */
#include "guidepanelmodel.h"

#include <QDateTime>

GuidePanelModel::GuidePanelModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int GuidePanelModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(programmes_.size());
}

// Does not check the row: callers must pass one below rowCount() and not negative.
const GuideProgramme &GuidePanelModel::programme(int row) const
{
    return programmes_[static_cast<size_t>(row)];
}

QVariant GuidePanelModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const GuideProgramme &p = programme(index.row());
    switch (role) {
    case TimeTextRole:
        return guideClockText(p.startSeconds, style_);
    case TitleRole:
        return index_->text(p.title);
    case DayTextRole:
        return guideDayText(p.startSeconds, nowSeconds_, style_);
    case IsCurrentRole:
        return index.row() == currentRow_;
    case AccessibleTextRole:
        return QStringLiteral("%1 %2%3").arg(guideClockText(p.startSeconds, style_), index_->text(p.title),
                                             index.row() == currentRow_ ? QStringLiteral(", on now")
                                                                        : QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> GuidePanelModel::roleNames() const
{
    return {{TimeTextRole, "timeText"},
            {TitleRole, "title"},
            {DayTextRole, "dayText"},
            {IsCurrentRole, "isCurrent"},
            {AccessibleTextRole, "accessibleText"}};
}

QString GuidePanelModel::emptyText() const
{
    if (!programmes_.empty()) {
        return {};
    }
    // hasChannel_ tells a channel found in the guide, but with no rows from today on, from one
    // with no match there.
    return hasChannel_ ? QStringLiteral("The guide lists nothing more for this channel.")
                       : QStringLiteral("The guide has no programmes for this channel.");
}

void GuidePanelModel::setSelectedRow(int row)
{
    // A row outside the list clears the selection: with 3 rows, both 3 and -7 become -1. The
    // selected texts rely on this, testing only for a negative row.
    row = row >= 0 && row < rowCount() ? row : -1;
    if (selectedRow_ != row) {
        selectedRow_ = row;
        emit selectedRowChanged();
    }
}

QString GuidePanelModel::selectedTitle() const
{
    return selectedRow_ < 0 ? QString() : index_->text(programme(selectedRow_).title);
}

QString GuidePanelModel::selectedTimeText() const
{
    if (selectedRow_ < 0) {
        return {};
    }
    const GuideProgramme &p = programme(selectedRow_);
    return QStringLiteral("%1, %2").arg(guideDayText(p.startSeconds, nowSeconds_, style_),
                                        guideSpanText(p, style_));
}

QString GuidePanelModel::selectedDescription() const
{
    return selectedRow_ < 0 ? QString() : index_->text(programme(selectedRow_).description);
}

int GuidePanelModel::rowOnAt(qint64 seconds) const
{
    // Searched in the span itself, so the position found is already the row. In a gap between
    // programmes it is -1.
    const NowNext found = nowNextIn(programmes_, seconds);
    return found.now ? static_cast<int>(*found.now) : -1;
}

void GuidePanelModel::show(const QString &channelName, std::shared_ptr<const GuideIndex> index,
                           qint32 channel, qint64 nowSeconds, GuideTextStyle style)
{
    beginResetModel();
    channelName_ = channelName;
    index_ = std::move(index);
    style_ = std::move(style);
    nowSeconds_ = nowSeconds;
    hasChannel_ = index_ && channel >= 0;
    // Replacing index_ may have freed the array the old span pointed into, so the span is emptied
    // before anything reads it.
    programmes_ = {};
    if (hasChannel_) {
        // From the start of today in the desktop's time zone.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(nowSeconds, style_.zone);
        const qint64 todayStarts = QDateTime(now.date(), QTime(0, 0), style_.zone).toSecsSinceEpoch();
        const std::span<const GuideProgramme> all = index_->programmesOf(channel);
        // Judged by the stop, so a programme from 23:30 to 00:30 stays, while one that stops
        // exactly at midnight goes. As they are sorted and do not overlap, all after the first
        // match belong too.
        const auto first = std::find_if(all.begin(), all.end(), [todayStarts](const GuideProgramme &p) {
            return p.stopSeconds > todayStarts;
        });
        programmes_ = all.subspan(static_cast<size_t>(first - all.begin()));
    }
    currentRow_ = rowOnAt(nowSeconds);
    selectedRow_ = currentRow_;
    endResetModel();
    // Signalled without comparing old and new rows: row 4 may stay row 4 and yet be another
    // channel's programme.
    emit channelChanged();
    emit currentRowChanged();
    emit selectedRowChanged();
    if (!isOpen_) {
        isOpen_ = true;
        emit isOpenChanged();
    }
}

void GuidePanelModel::setNow(qint64 nowSeconds)
{
    nowSeconds_ = nowSeconds;
    const int row = rowOnAt(nowSeconds);
    if (row == currentRow_) {
        return;
    }
    // Changed before the signals, as data() compares with it when the view asks again. Both the
    // row that loses the mark and the one that gains it are redrawn; the selection stays where it
    // is.
    const int previous = std::exchange(currentRow_, row);
    for (const int changed : {previous, row}) {
        if (changed >= 0) {
            emit dataChanged(index(changed), index(changed), {IsCurrentRole, AccessibleTextRole});
        }
    }
    emit currentRowChanged();
}

void GuidePanelModel::close()
{
    // Only the flag changes; the rows, the selection and the hold on the index last until the next
    // show().
    if (isOpen_) {
        isOpen_ = false;
        emit isOpenChanged();
    }
}
