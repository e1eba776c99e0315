#include "webplayerenvironment.h"

#include "scenegraphsetup.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <unistd.h>

QByteArray webPlayerChromiumFlags(const QByteArray &existingFlags, bool runsAsRoot)
{
    QByteArray flags = "--disable-background-networking"
                       " --disable-component-update"
                       " --disable-sync"
                       " --disable-domain-reliability"
                       " --disable-client-side-phishing-detection"
                       " --disable-breakpad"
                       " --no-pings"
                       " --disable-features=SafeBrowsing,MediaRouter,DialMediaRouteProvider,"
                       "OptimizationHints,Translate,AutofillServerCommunication,"
                       "CertificateTransparencyComponentUpdater";
    if (runsAsRoot)
        flags += " --no-sandbox";
    // Trimmed first, so a variable holding only spaces adds nothing, and joined with one space, so
    // the last built-in switch and the first existing one stay apart.
    if (!existingFlags.trimmed().isEmpty())
        flags += ' ' + existingFlags.trimmed();
    return flags;
}

void prepareWebPlayer()
{
    // QtWebEngine describes its graphics set-up on every start; the player logs nothing.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            webPlayerChromiumFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), getuid() == 0));
    // What QtWebEngineQuick::initialize() would set, without linking QtWebEngine into the program:
    // its libraries load with the first web page's QML (QtWebEngine's QML plugin), not at the start.
    // The application object makes the shared OpenGL context the web views draw with, which loads and
    // starts the OpenGL driver there and then; a window drawn by Qt Quick's software renderer has no
    // OpenGL context to share, so it does without.
    if (!isSoftwareSceneGraph())
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
