#include "windowingservices.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWindow>

WindowingServices::~WindowingServices() = default;

bool WindowingServices::isModalWindowOpen() const
{
    return QGuiApplication::modalWindow() != nullptr;
}

namespace {

// The pointer is hidden through an application-wide override cursor, which covers every window
// and every item's own cursor; the first mouse move over any of our windows takes it away again.
class SystemWindowingServices final : public QObject, public WindowingServices {
public:
    QWindow *keyWindow() const override { return QGuiApplication::focusWindow(); }

    QPointF pointerPosition() const override { return QCursor::pos(); }

    void hidePointerUntilMoved() override
    {
        if (isPointerHidden_)
            return;
        isPointerHidden_ = true;
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        QCoreApplication::instance()->installEventFilter(this);
    }

    void setTitleBarControlsHidden(QWindow *window, bool hidden) override
    {
        if (window && window->flags().testFlag(Qt::FramelessWindowHint) != hidden)
            window->setFlag(Qt::FramelessWindowHint, hidden);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (isPointerHidden_ && event->type() == QEvent::MouseMove && watched->isWindowType()) {
            isPointerHidden_ = false;
            QCoreApplication::instance()->removeEventFilter(this);
            QGuiApplication::restoreOverrideCursor();
        }
        return false;
    }

private:
    bool isPointerHidden_ = false;
};

} // namespace

WindowingServices &WindowingServices::system()
{
    static SystemWindowingServices services;
    return services;
}
