#pragma once

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// An invisible item that keeps the window it sits in configured: the title (cut to a sane
// length, see displaytext.h), the minimum content size (520 × 360, 780 wide while the sidebar
// shows), widening a narrow window when the sidebar opens, and, once per process, the initial
// content size of 700 × 430, centred on the screen. Each of these sizes gives way to what the
// window's screen holds (see WindowFitting).
//
// The title is drawn centred by the desktop's own (server-side) title bar, and Qt windows receive
// mouse moves without asking, so nothing else of the title bar is touched.
//
// Every change of an input (or of the window) posts one apply step to the event loop; the step
// reads the inputs as they are when it runs. The content is the part of the window below
// `contentTopInset` (the in-window menu bar); every size here is a content size.
//
// Main thread only.
class WindowTitleSetter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool sidebarVisible READ sidebarVisible WRITE setSidebarVisible NOTIFY sidebarVisibleChanged)
    Q_PROPERTY(
        double contentTopInset READ contentTopInset WRITE setContentTopInset NOTIFY contentTopInsetChanged)

public:
    explicit WindowTitleSetter(QQuickItem *parent = nullptr);
    ~WindowTitleSetter() override;

    QString title() const { return title_; }
    void setTitle(const QString &title);
    bool sidebarVisible() const { return sidebarVisible_; }
    void setSidebarVisible(bool visible);
    double contentTopInset() const { return contentTopInset_; }
    void setContentTopInset(double inset);

    // Whether the initial size has been applied in this process.
    static bool hasAppliedInitialSize();

signals:
    void titleChanged();
    void sidebarVisibleChanged();
    void contentTopInsetChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void scheduleApply();
    void apply();

    QString title_;
    bool sidebarVisible_ = false;
    double contentTopInset_ = 0;
    bool applyPending_ = false;
};
