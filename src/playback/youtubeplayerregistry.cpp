#include "youtubeplayerregistry.h"

#include <QMetaObject>

PageScriptTarget::~PageScriptTarget() = default;

void YouTubePlayerRegistry::setWebView(QObject *view)
{
    webView_ = view;
}

void YouTubePlayerRegistry::clearWebView(QObject *view)
{
    // A late call from an old view must not remove its successor.
    if (webView_ == view) {
        webView_ = nullptr;
    }
}

void YouTubePlayerRegistry::evaluate(const QString &script)
{
    // Queued even on the main thread: the caller never waits for the page, and calls keep their order.
    QMetaObject::invokeMethod(
        this,
        [this, script] {
            // The cast gives null for a deleted view or one lacking the interface.
            if (auto *target = qobject_cast<PageScriptTarget *>(webView_.data())) {
                target->runPageScript(script);
            }
        },
        Qt::QueuedConnection);
}

void YouTubePlayerRegistry::setMuted(bool muted)
{
    evaluate(muted ? QStringLiteral("tavrinSetMuted(true);") : QStringLiteral("tavrinSetMuted(false);"));
}
