#pragma once

#include <QByteArray>

// How Qt Quick draws every window of the process.
//
// openGL: through OpenGL, without a depth or stencil buffer. Without a depth buffer the scene graph
// draws back to front and clears nothing but the colour: on a software rasteriser (llvmpipe) each frame
// then costs no clear of a depth and stencil buffer the size of the window, and an opaque picture drawn
// 1:1 takes the rasteriser's fast path. The interface clips only upright rectangles (scissor), which
// need no stencil. QSG_NO_DEPTH_BUFFER and QSG_NO_STENCIL_BUFFER set to 0 in the environment keep the
// buffers. The software rasteriser draws with two threads unless LP_NUM_THREADS says otherwise.
//
// software: Qt Quick's software scene graph, where there is no graphics processor. The window is an
// image in memory that QPainter paints and the window system shows by the changed region only; mpv
// converts the picture straight into it (see SoftwarePictureNode). No OpenGL driver is loaded for the
// windows (Mesa's software rasteriser alone costs tens of megabytes and a good part of the start).
enum class SceneGraph { openGL, software };

// What decides the scene graph: the environment's choices and whether the machine has a graphics
// processor.
struct SceneGraphInputs {
    // TAVRIN_SCENE_GRAPH: "opengl" or "software" forces one.
    QByteArray chosen;
    // Qt's own QT_QUICK_BACKEND and QSG_RHI_BACKEND, which the user may have set.
    QByteArray quickBackend;
    QByteArray rhiBackend;
    // TAVRIN_PICTURE_CONVERSION: "opengl" needs the OpenGL scene graph.
    QByteArray pictureConversion;
    // Whether a DRM render node (/dev/dri/renderD*) exists: without one there is no graphics processor.
    bool hasRenderNode = false;
};

// The scene graph `inputs` call for: the first that chooses wins, in the order TAVRIN_SCENE_GRAPH, Qt's
// variables (QT_QUICK_BACKEND=software is the software scene graph, any other choice of Qt's an OpenGL
// one), TAVRIN_PICTURE_CONVERSION=opengl; else OpenGL where there is a render node, software where
// there is none.
SceneGraph sceneGraphFor(const SceneGraphInputs &inputs);

// This process's inputs: its environment and /dev/dri.
SceneGraphInputs currentSceneGraphInputs();

// Sets Qt up for the OpenGL scene graph whatever the machine (see SceneGraph::openGL). Call it before the
// application object exists.
void useOpenGLSceneGraph();

// Chooses the scene graph for this process and sets Qt up for it. Call it before the application object
// exists. Makes no OpenGL context.
SceneGraph useChosenSceneGraph();

// Whether Qt Quick draws this process's windows with its software scene graph (chosen here or through
// QT_QUICK_BACKEND). Any thread.
bool isSoftwareSceneGraph();
