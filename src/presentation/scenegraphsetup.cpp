#include "scenegraphsetup.h"

#include <QDir>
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

SceneGraph sceneGraphFor(const SceneGraphInputs &inputs)
{
    const QByteArray chosen = inputs.chosen.toLower();
    if (chosen == "software")
        return SceneGraph::software;
    if (chosen == "opengl")
        return SceneGraph::openGL;
    if (!inputs.quickBackend.isEmpty())
        return inputs.quickBackend.toLower() == "software" ? SceneGraph::software : SceneGraph::openGL;
    if (!inputs.rhiBackend.isEmpty() || inputs.pictureConversion == "opengl")
        return SceneGraph::openGL;
    return inputs.hasRenderNode ? SceneGraph::openGL : SceneGraph::software;
}

SceneGraphInputs currentSceneGraphInputs()
{
    SceneGraphInputs inputs;
    inputs.chosen = qgetenv("TAVRIN_SCENE_GRAPH");
    inputs.quickBackend = qgetenv("QT_QUICK_BACKEND");
    inputs.rhiBackend = qgetenv("QSG_RHI_BACKEND");
    inputs.pictureConversion = qgetenv("TAVRIN_PICTURE_CONVERSION");
    inputs.hasRenderNode =
        !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
    return inputs;
}

SceneGraph useChosenSceneGraph()
{
    const SceneGraph sceneGraph = sceneGraphFor(currentSceneGraphInputs());
    if (sceneGraph == SceneGraph::software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    else
        useOpenGLSceneGraph();
    return sceneGraph;
}

bool isSoftwareSceneGraph()
{
    // QQuickWindow::graphicsApi() names only the hardware interfaces: the software scene graph is a
    // backend of its own.
    const QString backend = QQuickWindow::sceneGraphBackend();
    return backend.isEmpty() ? qgetenv("QT_QUICK_BACKEND") == "software"
                             : backend == QLatin1String("software");
}
