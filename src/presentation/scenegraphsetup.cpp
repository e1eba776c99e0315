#include "scenegraphsetup.h"

#include <QQuickWindow>
#include <QtGlobal>

void useOpenGLSceneGraph()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // Qt reads these when it picks the windows' surface format and when its renderer decides how to
    // order opaque items: both must agree, so the variables rather than a surface format of our own.
    for (const char *name : {"QSG_NO_DEPTH_BUFFER", "QSG_NO_STENCIL_BUFFER"}) {
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, "1");
        else if (qgetenv(name) == "0")
            qunsetenv(name);
    }
    // Mesa's software rasteriser splits each frame among as many threads as there are cores. What the
    // player draws per frame is a copy of the picture and a little interface, for which waking a dozen
    // threads costs more CPU than the work itself: two keep up, for less.
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", "2");
}
