#pragma once

#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QString>
#include <QWidget>

// "00:00" for 0 and 0.9 seconds, "01:00" for 60, "100:00" for 6000: whole minutes and seconds, the
// minutes never folded into hours.
QString formatDuration(double seconds);

// The small floating panel that shows, while a recording runs, "REC" with the elapsed time and a
// red "Stop Recording" button: 210 × 48, dark, above ordinary windows, on every desktop, movable by
// dragging its background, and never taking the keyboard focus from the player (clicking it does
// not activate the application). It is a window of its own, so it never appears in the recording,
// which shows only the player's window.
//
// Main thread only; needs a widgets application.
class RecordingIndicatorPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 210;
    static constexpr int panelHeight = 48;
    // Distance from the top-right corner of the screen's available area.
    static constexpr int screenMargin = 18;

    explicit RecordingIndicatorPanel(QWidget *parent = nullptr);

    // The top-left corner for a panel of `size` in `availableArea` (the screen without its panels).
    static QPoint placement(const QRect &availableArea, QSize size);

    // Moves the panel to the top-right corner of the primary screen; stays put without a screen.
    void placeOnPrimaryScreen();
    // Shows the panel without activating it, on every desktop.
    void showWithoutActivating();
    void setDuration(double seconds);

    QString text() const { return durationLabel_->text(); }
    QPushButton *stopButton() const { return stopButton_; }

signals:
    void stopRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *durationLabel_;
    QPushButton *stopButton_;
    bool isDragging_ = false;
    QPoint dragOffset_;
};
