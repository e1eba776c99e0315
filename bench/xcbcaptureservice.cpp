/*
 * Lists the windows and monitors of an X11 display and grabs frames of one window through the
 * Composite and MIT-SHM extensions. A stream gets a factory that, when run, opens a grabber on the
 * first window of the filter and wraps it in a frame source with its own pool of buffers. Each
 * frame travels from the window's off-screen pixmap into a shared-memory segment and from there
 * into a free pool buffer that the sample shares. Every access check, listing and grabber opens
 * its own X connection, so they share no X state. A grabber has to be opened before it grabs,
 * because the pixmap can only be named while the window is redirected.
 */
#include "xcbcaptureservice.h"

#include "capturegeometry.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
// Takes ownership of a reply or error that xcb allocated with malloc. Null becomes an empty
// pointer, and that is how callers notice a failed request.
template <typename T> Reply<T> reply(T *value)
{
    return Reply<T>(value, &std::free);
}

// Runs `work` on the main thread, after the current call has returned.
void later(std::function<void()> work)
{
    // The application object is the target, so the work runs in the thread that object lives in,
    // once its event loop gets to the queued call.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// Points per X pixel: Qt's scale on X11 is one ratio for the whole desktop.
double devicePixelRatio()
{
    // Without a GUI application there is no scale to ask for, and pixels count as points.
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

// One X connection and its default screen, closed by the destructor. It can't be copied, since two
// copies would disconnect the same connection twice.
struct Connection {
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;

    Connection()
    {
        int screenNumber = 0;
        // xcb_connect() returns an object even when it fails, so failure shows only through
        // xcb_connection_has_error(), and the destructor can disconnect in either case.
        connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // Steps to the screen that the display name selects; it.rem stops the walk if the server
        // has fewer screens, which leaves screen null.
        for (int i = 0; it.rem && i < screenNumber; ++i)
            xcb_screen_next(&it);
        screen = it.rem ? it.data : nullptr;
    }
    ~Connection() { xcb_disconnect(connection); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Also turns false when an established connection breaks later, not just when connecting
    // failed.
    bool isOpen() const { return !xcb_connection_has_error(connection) && screen; }

    // What this display lacks for capture, in the user's words; empty when nothing.
    QString missing() const
    {
        if (!isOpen())
            return u"This session has no X11 display (a Wayland session without XWayland, for example)."_s;
        QStringList lacking;
        auto composite = reply(xcb_composite_query_version_reply(
            connection, xcb_composite_query_version(connection, 0, 4), nullptr));
        // Naming a window's pixmap came with Composite 0.2: version 0.1 is refused, while 0.4 and
        // 1.0 pass.
        if (!composite || (composite->major_version == 0 && composite->minor_version < 2))
            lacking << u"Composite"_s;
        auto shm = reply(xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
        if (!shm)
            lacking << u"MIT-SHM"_s;
        if (lacking.isEmpty())
            return {};
        return u"The X server of this session has no %1 extension."_s.arg(lacking.join(u" or "_s));
    }

    xcb_atom_t atom(const char *name) const
    {
        // The 1 asks only for an existing atom, so a name nobody has used yet yields XCB_ATOM_NONE
        // rather than a new atom. A failed request yields the same.
        auto value = reply(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return value ? value->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The window's rectangle in root pixels, when it is on screen.
    std::optional<QRect> viewableFrame(xcb_window_t window) const
    {
        // Viewable means that the window and all its ancestors are mapped, so a minimised window
        // or a child of a hidden one gets no frame.
        auto attributes = reply(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return std::nullopt;
        auto geometry =
            reply(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
        // Geometry positions are relative to the parent, which may be a window manager's frame.
        // Translating the window's own (0, 0) gives its place on the root whatever the nesting.
        auto origin = reply(xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0), nullptr));
        if (!geometry || !origin)
            return std::nullopt;
        return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }
};

// With a ratio of 2, a monitor of 1920x1080 pixels at (1920, 0) becomes 960x540 points at (960,
// 0).
QRectF toPoints(const QRect &pixels, double ratio)
{
    return {pixels.x() / ratio, pixels.y() / ratio, pixels.width() / ratio, pixels.height() / ratio};
}

// Returns the windows and displays in points, or the text of what is missing when there is no X
// display. It blocks on a round trip to the server for each window and monitor.
std::variant<ShareableContent, QString> readShareableContent()
{
    Connection x;
    if (!x.isOpen())
        return x.missing();
    const double ratio = devicePixelRatio();
    ShareableContent content;

    // Client windows as the window manager lists them, then the top-level windows themselves
    // (there is no window manager, or a window it does not manage).
    std::vector<xcb_window_t> candidates;
    if (const xcb_atom_t clientList = x.atom("_NET_CLIENT_LIST"); clientList != XCB_ATOM_NONE) {
        // The length limit counts 32-bit units, so up to 65536 window ids are read.
        auto property = reply(xcb_get_property_reply(
            x.connection,
            xcb_get_property(x.connection, 0, x.screen->root, clientList, XCB_ATOM_WINDOW, 0, 1 << 16),
            nullptr));
        // An absent property comes back with format 0 and is passed over here, leaving only the
        // root's children.
        if (property && property->format == 32) {
            const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(property.get()));
            // The value length is in bytes and an id takes four: 12 bytes are 3 windows.
            candidates.assign(ids, ids + xcb_get_property_value_length(property.get()) / 4);
        }
    }
    // A window manager may put client windows inside frames of its own, so the root's children
    // alone could miss them; hence both lists are joined.
    if (auto tree = reply(
            xcb_query_tree_reply(x.connection, xcb_query_tree(x.connection, x.screen->root), nullptr))) {
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        candidates.insert(candidates.end(), children, children + xcb_query_tree_children_length(tree.get()));
    }
    std::set<xcb_window_t> seen;
    for (const xcb_window_t window : candidates) {
        // A window can be in both lists. The first mention wins, which keeps the window manager's
        // entries ahead of the others.
        if (!seen.insert(window).second)
            continue;
        // Windows that are not viewable, or that vanished since they were listed, drop out here.
        if (const std::optional<QRect> frame = x.viewableFrame(window))
            content.windows.append({window, toPoints(*frame, ratio)});
    }

    // The last argument asks for active monitors only.
    auto monitors = reply(xcb_randr_get_monitors_reply(
        x.connection, xcb_randr_get_monitors(x.connection, x.screen->root, 1), nullptr));
    if (monitors) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t *monitor = it.data;
            QString name;
            if (auto atomName = reply(xcb_get_atom_name_reply(
                    x.connection, xcb_get_atom_name(x.connection, monitor->name), nullptr)))
                name = QString::fromLatin1(xcb_get_atom_name_name(atomName.get()),
                                           xcb_get_atom_name_name_length(atomName.get()));
            content.displays.append(
                {name, toPoints(QRect(monitor->x, monitor->y, monitor->width, monitor->height), ratio)});
        }
    }
    // Guarantees at least one display: with no monitors reported, the whole X screen stands in for
    // one.
    if (content.displays.isEmpty())
        content.displays.append(
            {u"screen"_s,
             toPoints(QRect(0, 0, x.screen->width_in_pixels, x.screen->height_in_pixels), ratio)});
    return content;
}

// Frames of one window from its Composite pixmap through a shared-memory segment.
class WindowGrabber {
public:
    explicit WindowGrabber(xcb_window_t window)
        : window_(window)
    {
    }

    // Pixmap and segment are released while the connection is still open, as x_ is destroyed only
    // after this body. The window is unredirected only if open() succeeded.
    ~WindowGrabber()
    {
        releasePixmap();
        releaseSegment();
        if (isRedirected_)
            xcb_composite_unredirect_window(x_.connection, window_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(x_.connection);
    }

    // Returns an error text, or nothing on success. Redirection makes the server keep the window's
    // contents in an off-screen pixmap, so parts covered by other windows can still be read.
    std::optional<QString> open()
    {
        if (const QString missing = x_.missing(); !missing.isEmpty())
            return missing;
        // Automatic mode leaves it to the server to paint the window on screen as usual. The
        // checked form lets the refusal be read below, before any frame is tried.
        const xcb_void_cookie_t redirect =
            xcb_composite_redirect_window_checked(x_.connection, window_, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        if (auto error = reply(xcb_request_check(x_.connection, redirect)))
            return u"The player's window could not be captured (X error %1)."_s.arg(error->error_code);
        isRedirected_ = true;
        return std::nullopt;
    }

    // skipped means no picture this time but a later call may succeed; windowGone ends the
    // capture.
    enum class Outcome { grabbed, skipped, windowGone };

    // Copies the part `area` (window pixels) of the window into `into`, which is resized to fit.
    Outcome grab(QRect area, std::vector<std::uint8_t> &into, QSize &size)
    {
        // The size is asked for on every frame, because it reveals both a resize and a window that
        // no longer exists.
        auto geometry =
            reply(xcb_get_geometry_reply(x_.connection, xcb_get_geometry(x_.connection, window_), nullptr));
        if (!geometry)
            return Outcome::windowGone;
        const QSize windowSize(geometry->width, geometry->height);
        if (windowSize != pixmapSize_)
            releasePixmap(); // a resized window has a new pixmap
        // The name is kept from frame to frame, so the extra round trip of the checked request is
        // paid only after a resize or a failed grab.
        if (!pixmap_) {
            pixmap_ = xcb_generate_id(x_.connection);
            if (reply(xcb_request_check(x_.connection, xcb_composite_name_window_pixmap_checked(
                                                           x_.connection, window_, pixmap_)))) {
                pixmap_ = 0; // not mapped now: nothing to take
                return Outcome::skipped;
            }
            pixmapSize_ = windowSize;
        }
        // Outside the window the server refuses the whole request.
        area = area.intersected(QRect(QPoint(0, 0), windowSize));
        // Also catches an area that lies wholly outside the window, whose intersection is empty.
        if (area.width() < 2 || area.height() < 2)
            return Outcome::skipped;
        // Four bytes per pixel without row padding: 1280x720 needs 3,686,400 bytes.
        const std::size_t bytes =
            static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height()) * 4;
        // The segment is replaced only when it is too small; a smaller frame uses just the start
        // of it.
        if (bytes > segmentBytes_ && !allocateSegment(bytes))
            return Outcome::skipped;
        // The server has finished writing into the segment when its reply arrives, so the memory
        // may be read only after this call.
        auto image = reply(xcb_shm_get_image_reply(
            x_.connection,
            xcb_shm_get_image(x_.connection, pixmap_, static_cast<std::int16_t>(area.x()),
                              static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                              static_cast<std::uint16_t>(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                              segment_, 0),
            nullptr));
        if (!image) {
            releasePixmap(); // re-mapped meanwhile: name it again next time
            return Outcome::skipped;
        }
        into.resize(bytes);
        // Copied out because the next grab overwrites the segment, while the consumer may still
        // hold this frame.
        std::copy_n(static_cast<const std::uint8_t *>(memory_), bytes, into.data());
        size = area.size();
        return Outcome::grabbed;
    }

private:
    bool allocateSegment(std::size_t bytes)
    {
        // The old segment goes first, which also sets segmentBytes_ to 0. After a failure below,
        // the next grab therefore tries to allocate again.
        releaseSegment();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        memory_ = shmat(id, nullptr, 0);
        segment_ = xcb_generate_id(x_.connection);
        // The final 0 means not read-only, since the server has to write the picture into the
        // segment. Checking the request also waits until the server has dealt with the attach,
        // before the segment is marked for removal.
        const bool attached =
            !reply(xcb_request_check(x_.connection, xcb_shm_attach_checked(x_.connection, segment_, id, 0)));
        shmctl(id, IPC_RMID, nullptr); // gone once both sides have detached
        // shmat() says it failed with (void *)-1.
        if (memory_ == reinterpret_cast<void *>(-1) || !attached) { // NOLINT(performance-no-int-to-ptr)
            // The failure value of shmat() is not null, so it must be cleared or releaseSegment()
            // would hand it to shmdt().
            memory_ = nullptr;
            segment_ = 0;
            return false;
        }
        segmentBytes_ = bytes;
        return true;
    }

    // Resets all three fields, so a repeated call does nothing.
    void releaseSegment()
    {
        if (segment_)
            xcb_shm_detach(x_.connection, segment_);
        if (memory_)
            shmdt(memory_);
        segment_ = 0;
        memory_ = nullptr;
        segmentBytes_ = 0;
    }

    void releasePixmap()
    {
        if (pixmap_)
            xcb_free_pixmap(x_.connection, pixmap_);
        pixmap_ = 0;
        // An invalid size matches no window, so the next grab records a fresh one along with the
        // new name.
        pixmapSize_ = {};
    }

    Connection x_;
    xcb_window_t window_;
    bool isRedirected_ = false;
    xcb_pixmap_t pixmap_ = 0;
    QSize pixmapSize_;
    xcb_shm_seg_t segment_ = 0;
    void *memory_ = nullptr;
    std::size_t segmentBytes_ = 0;
};

// The pictures of the window's part `area` (window pixels), into a pool of buffers the recording
// hands back.
class WindowGrabberSource final : public CaptureFrameSource {
public:
    // The area stays fixed for the life of the source; grab() clips it to the window's current
    // size on every frame.
    WindowGrabberSource(std::unique_ptr<WindowGrabber> grabber, QRect area, int poolDepth)
        : grabber_(std::move(grabber))
        , area_(area)
    {
        // At least one buffer, since an empty pool could never deliver a frame.
        for (int i = 0; i < std::max(poolDepth, 1); ++i)
            pool_.push_back(std::make_shared<std::vector<std::uint8_t>>());
    }

    // Never waits for the consumer: with three buffers all still held, the fourth call returns
    // none and that picture is dropped.
    Outcome nextFrame(CaptureSample &sample) override
    {
        // A buffer that only the pool holds is free; all taken means the consumer is behind.
        const auto free =
            std::find_if(pool_.begin(), pool_.end(), [](const auto &b) { return b.use_count() == 1; });
        if (free == pool_.end())
            return Outcome::none;
        QSize size;
        switch (grabber_->grab(area_, **free, size)) {
        case WindowGrabber::Outcome::windowGone:
            return Outcome::sourceGone;
        case WindowGrabber::Outcome::skipped:
            return Outcome::none;
        case WindowGrabber::Outcome::grabbed:
            break;
        }
        // Sharing the pointer raises its use count to 2, which keeps the buffer out of the pool's
        // free ones until the consumer lets go of it.
        sample.data = *free;
        sample.width = size.width();
        sample.height = size.height();
        sample.bytesPerLine = size.width() * 4;
        return Outcome::frame;
    }

private:
    std::unique_ptr<WindowGrabber> grabber_;
    QRect area_;
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> pool_;
};

} // namespace

XcbCaptureService::XcbCaptureService() = default;
XcbCaptureService::~XcbCaptureService() = default;

// The platform is checked first because under Wayland with XWayland an X display does answer, yet
// the player's window is not on it.
CaptureAccess XcbCaptureService::preflightAccess()
{
    // The player's own window must be an X11 window for the server to hand out its pictures.
    if (qGuiApp && QGuiApplication::platformName() != u"xcb")
        return {false,
                u"The player's window is not an X11 window (its platform is \"%1\"; start the player with "
                u"QT_QPA_PLATFORM=xcb)."_s.arg(QGuiApplication::platformName())};
    const Connection x;
    const QString missing = x.missing();
    return {missing.isEmpty(), missing};
}

CaptureAccess XcbCaptureService::requestAccess()
{
    // X11 has nothing to ask for: what the server lacks cannot be granted from here.
    return preflightAccess();
}

// The list is read at once in the calling thread; only the completion is deferred, so it never
// runs inside this call.
void XcbCaptureService::shareableContent(
    std::function<void(std::variant<ShareableContent, QString>)> completion)
{
    later([completion = std::move(completion), content = readShareableContent()] { completion(content); });
}

std::unique_ptr<CaptureStream>
XcbCaptureService::createStream(const CaptureFilter &filter, const CaptureStreamConfiguration &configuration,
                                CaptureStreamDelegate *delegate)
{
    // Filter and configuration are captured by value, so the factory does not depend on the
    // caller's references staying alive.
    auto makeSource = [filter,
                       configuration]() -> std::variant<std::unique_ptr<CaptureFrameSource>, QString> {
        if (filter.windows.isEmpty())
            return u"No window to capture."_s;
        auto grabber = std::make_unique<WindowGrabber>(filter.windows.first().windowID);
        // On failure the grabber is destroyed on return, which closes its connection.
        if (std::optional<QString> error = grabber->open())
            return *error;
        const QRect area = captureAreaInWindow(configuration.sourceRect, filter.display.frame,
                                               filter.windows.first().frame, configuration.scale);
        return std::make_unique<WindowGrabberSource>(std::move(grabber), area, configuration.queueDepth);
    };
    return makeStream(std::move(makeSource), configuration, delegate);
}
