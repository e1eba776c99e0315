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
}
