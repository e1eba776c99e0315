#pragma once

#include "windowfitting.h"

#include <QSize>

class QWindow;

// The size hints of a top-level window that the window manager keeps while the user resizes it
// (WM_NORMAL_HINTS on X11): the proportion of `hints.aspect` with its minimum and maximum sizes, or,
// with an empty aspect, no constraint, Qt's own minimum and maximum. Qt rewrites those hints whenever
// it resizes the window or changes its size limits, so callers apply the hints again after such
// changes, and only with the proportion of the window's size then: a window manager fits the window
// to a new constraint at once. Does nothing without an X11 connection or a native window.
// Main thread only.
void setWindowResizeHints(QWindow *window, const WindowFitting::ResizeHints &hints);
// The constraint as the window manager reads it; empty when there is none. For tests.
QSize windowAspectConstraint(QWindow *window);

// True while a pointer button is held anywhere on the screen, also when the window manager holds the
// pointer for a frame drag (what QGuiApplication::mouseButtons() cannot see).
bool isPointerButtonHeld();
