#pragma once

#include "installedinstance.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtPlugin>

// What the embedded web player's view offers the registry: running a piece of page script whose
// result and errors are ignored. Implemented by a QObject subclass (with Q_INTERFACES).
class PageScriptTarget {
public:
    virtual ~PageScriptTarget();
    virtual void runPageScript(const QString &script) = 0;
};
#define PageScriptTarget_iid "org.tavrin.PageScriptTarget"
Q_DECLARE_INTERFACE(PageScriptTarget, PageScriptTarget_iid)

// The one path from the player model to the page of the embedded web player.
//
// The application shell makes the program's one and installs it as shared(), which the web player's
// views reach; the player model is handed it. Tests make their own. Main thread only.
// Holds only a weak reference to the web view currently shown; the view registers itself whenever
// it is made or updated and unregisters when it is dismantled. Scripts are delivered on a later turn of the
// main loop, in the order sent, to the view registered at that time; with no view then they are dropped
// silently.
class YouTubePlayerRegistry final : public QObject, public InstalledInstance<YouTubePlayerRegistry> {
    Q_OBJECT

public:
    // shared() and install(): the program's shell installs its registry, and so does a test that
    // shows web player views.
    YouTubePlayerRegistry() = default;

    // `view` must implement PageScriptTarget; anything else is treated as no view.
    void setWebView(QObject *view);
    // Clears the reference only when it still names `view` (a newer view stays registered).
    void clearWebView(QObject *view);
    QObject *webView() const { return webView_; }

    void evaluate(const QString &script);
    // "tavrinSetMuted(true);" or "tavrinSetMuted(false);".
    void setMuted(bool muted);

private:
    QPointer<QObject> webView_;
};
