/*
 * Builds a frameless tool window from a label and a button, and leaves the recording itself to
 * whoever listens to stopRequested(). The panel has no timer: the caller feeds the elapsed time
 * through setDuration(). Placing and showing are separate calls, and the mouse handlers share
 * isDragging_ and dragOffset_ to move a window that has no title bar.
 */
#include "recordingindicatorpanel.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <cstdint>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

QString formatDuration(double seconds)
{
    // Negative input counts as 0 and the fraction is dropped: 125.9 becomes 125, then 125 / 60 = 2
    // and 125 % 60 = 5 give "02:05".
    const auto whole = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

namespace {

// Asks the window manager to show `window` on every desktop (_NET_WM_DESKTOP 0xFFFFFFFF).
void showOnAllDesktops(QWidget *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const char name[] = "_NET_WM_DESKTOP";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return;
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                        atom->atom, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    // xcb only buffers the request; the flush sends it without waiting for other traffic on Qt's
    // connection.
    xcb_flush(connection);
    free(atom);
}

} // namespace

RecordingIndicatorPanel::RecordingIndicatorPanel(QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , durationLabel_(new QLabel(u"REC  00:00"_s, this))
    , stopButton_(new QPushButton(u"Stop Recording"_s, this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(panelWidth, panelHeight);
    setWindowTitle(u"Recording"_s);

    // Digits of equal width keep the text from shifting as the time changes.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(12);
    digits.setWeight(QFont::DemiBold);
    durationLabel_->setFont(digits);
    durationLabel_->setStyleSheet(u"color: white;"_s);
    durationLabel_->setAccessibleName(u"Recording time"_s);

    stopButton_->setFocusPolicy(Qt::NoFocus);
    stopButton_->setStyleSheet(u"QPushButton { color: #ff453a; font-size: 11px; padding: 3px 8px; }"_s);
    connect(stopButton_, &QPushButton::clicked, this, &RecordingIndicatorPanel::stopRequested);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(13, 0, 10, 0);
    layout->addWidget(durationLabel_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(stopButton_, 0, Qt::AlignVCenter);
}

QPoint RecordingIndicatorPanel::placement(const QRect &availableArea, QSize size)
{
    // The area's own origin counts: for an area of 1920 × 1053 at (0, 27) and a panel of 210 × 48,
    // x = 0 + 1920 - 210 - 18 = 1692 and y = 27 + 18 = 45.
    return {availableArea.x() + availableArea.width() - size.width() - screenMargin,
            availableArea.y() + screenMargin};
}

void RecordingIndicatorPanel::placeOnPrimaryScreen()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(placement(screen->availableGeometry(), size()));
}

void RecordingIndicatorPanel::showWithoutActivating()
{
    show();
    showOnAllDesktops(this);
}

void RecordingIndicatorPanel::setDuration(double seconds)
{
    durationLabel_->setText(u"REC  "_s + formatDuration(seconds));
}

void RecordingIndicatorPanel::paintEvent(QPaintEvent *)
{
    // A dark heads-up background.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(28, 28, 30, 235));
}

void RecordingIndicatorPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    isDragging_ = true;
    // Where the pointer sits within the window: a press at (1700, 60) on a panel at (1692, 45)
    // stores (8, 15), and a move to (1500, 200) then puts the corner at (1492, 185).
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void RecordingIndicatorPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (isDragging_)
        move(event->globalPosition().toPoint() - dragOffset_);
}

void RecordingIndicatorPanel::mouseReleaseEvent(QMouseEvent *)
{
    isDragging_ = false;
}
