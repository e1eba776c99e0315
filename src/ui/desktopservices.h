#pragma once

#include <QUrl>

// The desktop's own places the main window sends the user to. Main thread only.
class DesktopServices {
public:
    virtual ~DesktopServices();

    // Opens the desktop's privacy (screen sharing) settings where the desktop has such a page;
    // does nothing on a desktop without one.
    virtual void openScreenRecordingSettings() = 0;
    // Shows `file` selected in the file manager (org.freedesktop.FileManager1.ShowItems over the
    // session bus); without such a file manager, opens the folder that holds it.
    virtual void revealFile(const QUrl &file) = 0;

    // The real desktop.
    static DesktopServices &system();
};
