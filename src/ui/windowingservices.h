#pragma once

#include <QPointF>

class QWindow;

// The windowing system as the main window's full-screen behaviour sees it: which window has the
// keyboard, where the pointer is, hiding the pointer until it moves, and the window manager's
// title-bar controls. The product's is Qt's (system()); tests give a fake.
//
// Main thread only.
class WindowingServices {
public:
    virtual ~WindowingServices();

    // The application's window that has the keyboard focus, or null when another program has it.
    virtual QWindow *keyWindow() const = 0;
    // The pointer's position on the screen, in device-independent pixels.
    virtual QPointF pointerPosition() const = 0;
    // Hides the pointer over every window of the application until the mouse next moves over one
    // of them. Hiding again while it is hidden changes nothing.
    virtual void hidePointerUntilMoved() = 0;
    // Hides or shows the title-bar controls of `window`. On X11 and Wayland these are the window
    // manager's decorations (title and buttons), so hiding them asks for an undecorated window.
    virtual void setTitleBarControlsHidden(QWindow *window, bool hidden) = 0;
    // A modal window of the application (a file dialog, an alert) is open.
    virtual bool isModalWindowOpen() const;

    // The real windowing system (Qt's focus window, QCursor, the override cursor, window flags).
    static WindowingServices &system();
};
