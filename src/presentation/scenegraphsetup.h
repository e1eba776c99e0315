#pragma once

// Chooses how Qt Quick draws every window of the process: through OpenGL (the picture's render context
// needs it), without a depth or stencil buffer. Call it before the application object exists.
//
// Without a depth buffer the scene graph draws back to front and clears nothing but the colour: on a
// software rasteriser (llvmpipe) each frame then costs no clear of a depth and stencil buffer the size of
// the window, and an opaque picture drawn 1:1 takes the rasteriser's fast path, a plain copy of rows
// that also replaces the clear wherever it covers whole tiles. The interface clips only upright
// rectangles (scissor), which need no stencil. QSG_NO_DEPTH_BUFFER and QSG_NO_STENCIL_BUFFER set to 0 in
// the environment keep the buffers. The software rasteriser draws with two threads unless
// LP_NUM_THREADS says otherwise.
void useOpenGLSceneGraph();
