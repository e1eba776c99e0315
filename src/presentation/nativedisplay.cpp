/*
 * Maps the running Qt platform to its native display connection, through Qt's X11 interface or, on
 * Wayland, the platform integration. Without a handle the result is the default one, Kind::none.
 */
#include "nativedisplay.h"

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

NativeDisplay nativeDisplay()
{
    if (!qGuiApp)
        return {};
    const QString platform = QGuiApplication::platformName();
    if (platform == u"xcb") {
        if (const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            x11 && x11->display())
            return {NativeDisplay::Kind::x11, x11->display()};
        return {};
    }
    // A prefix test, so that variants such as "wayland-egl" match too.
    if (platform.startsWith(u"wayland")) {
        // Qt 6.4 has no public interface for the Wayland display yet; the platform integration names it.
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        if (void *display = native ? native->nativeResourceForIntegration("wl_display") : nullptr)
            return {NativeDisplay::Kind::wayland, display};
    }
    return {};
}
