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

namespace {

// Whether useChosenSceneGraph() set QT_XCB_GL_INTEGRATION itself.
bool setsGLIntegration = false;

} // namespace

SceneGraph useChosenSceneGraph()
{
    const SceneGraph sceneGraph = sceneGraphFor(currentSceneGraphInputs());
    if (sceneGraph == SceneGraph::openGL) {
        useOpenGLSceneGraph();
        return sceneGraph;
    }
    // It renders on the main thread (Qt's threaded software loop leaves what another window uncovers
    // unpainted), which also calls into the core: none of those calls waits for the picture to be drawn
    // (the placement is written asynchronously, copies of a frame come from the decoded frame), and a
    // render mpv would wait for in vain it gives up after a while rather than wait for ever.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Qt's X11 platform would still load the OpenGL driver (Mesa's software rasteriser: its LLVM alone
    // is tens of megabytes) for the context the web views share, which nothing draws with here: the
    // web views composite in software too.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        setsGLIntegration = true;
    }
    return sceneGraph;
}

void forgetSceneGraphEnvironment()
{
    // Read as the application object connects to the display; programs the player starts (a file
    // manager showing a recording) keep their OpenGL.
    if (setsGLIntegration)
        qunsetenv("QT_XCB_GL_INTEGRATION");
    setsGLIntegration = false;
}

bool isSoftwareSceneGraph()
{
    // QQuickWindow::graphicsApi() names only the hardware interfaces: the software scene graph is a
    // backend of its own.
    const QString backend = QQuickWindow::sceneGraphBackend();
    return backend.isEmpty() ? qgetenv("QT_QUICK_BACKEND") == "software"
                             : backend == QLatin1String("software");
}
