#pragma once

// The window system's display connection of this process, which mpv's OpenGL render context takes so
// that hardware decoders (VA-API, VDPAU) can hand frames to OpenGL without a copy through memory.
struct NativeDisplay {
    enum class Kind { none, x11, wayland };
    Kind kind = Kind::none;
    // Xlib's `Display *` for x11, libwayland's `wl_display *` for wayland; null for none.
    void *handle = nullptr;
};

// The display of the running Qt platform plugin ("xcb" or "wayland"); none on any other (offscreen,
// minimal) or before the application object exists. Any thread once the application object exists.
NativeDisplay nativeDisplay();
