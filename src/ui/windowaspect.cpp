/*
 * Reads and rewrites the WM_NORMAL_HINTS property of a window directly over Qt's own X11
 * connection, and asks the X server for the pointer's button state. Setting hints is a read,
 * modify and write: the current fields are fetched, the aspect and size limits changed, and all 18
 * fields written back, so that the fields not touched here keep their values. The property on the
 * server is the only state; nothing is cached between calls. Without an X11 connection the hint
 * functions do nothing or return an empty size, and the button query falls back to Qt.
 */
#include "windowaspect.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <utility>
#include <xcb/xcb.h>

namespace {

xcb_connection_t *x11Connection()
{
    // The connection belongs to Qt and must not be closed here. It is null before the application
    // object exists and on platforms other than X11.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// XCB allocates replies with malloc, so they have to be released with free() rather than delete.
struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

// WM_NORMAL_HINTS as ICCCM lays it out: 18 32-bit fields.
constexpr std::size_t sizeHintsFieldCount = 18;
// Bits of field 0; a window manager heeds the matching size or aspect fields only while their bit
// is set.
constexpr std::uint32_t minSizeFlag = 1u << 4; // PMinSize
constexpr std::uint32_t maxSizeFlag = 1u << 5; // PMaxSize
constexpr std::uint32_t aspectFlag = 1u << 7;  // PAspect
// Each width field is followed directly by its height, hence the `+ 1` where they are written.
constexpr std::size_t minWidthField = 5;
constexpr std::size_t maxWidthField = 7;
constexpr std::size_t minAspectNumerator = 11;
constexpr std::size_t maxAspectDenominator = 14;
using SizeHints = std::array<std::uint32_t, sizeHintsFieldCount>;
// The aspect fields hold the window's size times this (sizes stay below 2^24).
constexpr std::uint32_t aspectPrecision = 128;
// What QWindow::maximumSize() gives for a window without a maximum.
constexpr int unboundedWindowSize = (1 << 24) - 1;

SizeHints readSizeHints(xcb_connection_t *connection, xcb_window_t window)
{
    SizeHints hints{};
    const auto cookie = xcb_get_property(connection, 0, window, XCB_ATOM_WM_NORMAL_HINTS,
                                         XCB_ATOM_WM_SIZE_HINTS, 0, sizeHintsFieldCount);
    // Waits for the server's answer. An error gives a null reply, and the hints then stay all
    // zero, with no flag set.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (reply && reply->format == 32) {
        const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
        // The value length is in bytes, hence the division by 4. A shorter property leaves the
        // remaining fields zero.
        const auto count =
            std::min<std::size_t>(xcb_get_property_value_length(reply.get()) / 4, hints.size());
        std::copy_n(values, count, hints.begin());
    }
    return hints;
}

} // namespace

void setWindowResizeHints(QWindow *window, const WindowFitting::ResizeHints &resize)
{
    xcb_connection_t *connection = x11Connection();
    // The handle is checked before winId(), which would otherwise create the native window.
    if (!connection || !window || !window->handle())
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    SizeHints hints = readSizeHints(connection, id);
    const QSize aspect = resize.aspect;
    const bool constrained = aspect.width() > 0 && aspect.height() > 0;
    if (constrained)
        hints[0] |= aspectFlag;
    else
        hints[0] &= ~aspectFlag;
    // The proportion with a hair of room on either side: window managers compute the height from the
    // width in floating point and truncate, which would take a pixel off the exact size otherwise.
    const std::uint32_t width = constrained ? std::uint32_t(aspect.width()) * aspectPrecision : 0;
    const std::uint32_t height = constrained ? std::uint32_t(aspect.height()) * aspectPrecision : 0;
    // For 1920x1080 the sides become 245760 and 138240, so the ratio may run from 245759/138240 to
    // 245761/138240: 1/128 of a pixel of width either way.
    hints[minAspectNumerator] = constrained ? width - 1 : 0;
    hints[minAspectNumerator + 2] = constrained ? width + 1 : 0;
    hints[minAspectNumerator + 1] = hints[maxAspectDenominator] = height;
    const double scale = window->devicePixelRatio();
    // X11 counts in device pixels, Qt in logical ones: at a scale of 1.5, 400x300 is written as
    // 600x450. The aspect needs no scaling, being a ratio.
    const auto devicePixels = [scale](QSize size) {
        return std::pair(std::uint32_t(std::lround(size.width() * scale)),
                         std::uint32_t(std::lround(size.height() * scale)));
    };
    // While constrained, the minimum and maximum of the proportion; otherwise Qt's own, which come
    // back whenever Qt writes the hints.
    if (constrained && !resize.minimumSize.isEmpty()) {
        hints[0] |= minSizeFlag;
        std::tie(hints[minWidthField], hints[minWidthField + 1]) = devicePixels(resize.minimumSize);
    }
    if (constrained && !resize.maximumSize.isEmpty()) {
        hints[0] |= maxSizeFlag;
        std::tie(hints[maxWidthField], hints[maxWidthField + 1]) = devicePixels(resize.maximumSize);
    } else if (window->maximumWidth() >= unboundedWindowSize &&
               window->maximumHeight() >= unboundedWindowSize) {
        // The hints were read back from the window, so a maximum set by an earlier constrained
        // call would otherwise stay in force. A window with a maximum of its own keeps the flag as
        // it was read.
        hints[0] &= ~maxSizeFlag;
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, sizeHintsFieldCount, hints.data());
    // XCB buffers requests; without the flush the change could wait until something else sends the
    // buffer.
    xcb_flush(connection);
}

QSize windowAspectConstraint(QWindow *window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window || !window->handle())
        return {};
    const SizeHints hints = readSizeHints(connection, static_cast<xcb_window_t>(window->winId()));
    if (!(hints[0] & aspectFlag))
        return {};
    // The mean of the two numerators cancels the room added on either side: (245759 + 245761) / 2
    // / 128 = 1920. With sizes below 2^24 the sum still fits 32 bits.
    const std::uint32_t width = (hints[minAspectNumerator] + hints[minAspectNumerator + 2]) / 2;
    return QSize(int(width / aspectPrecision), int(hints[minAspectNumerator + 1] / aspectPrecision));
}

bool isPointerButtonHeld()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return QGuiApplication::mouseButtons() != Qt::NoButton;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return false;
    const XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr));
    // Buttons 4 and 5 are left out because X11 reports wheel steps as presses of them.
    constexpr std::uint16_t anyButton = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    return reply && (reply->mask & anyButton) != 0;
}
