#include "platform/ScreenCapture.h"

#include "platform/WindowList.h"

#include <QMutex>
#include <QMutexLocker>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

template<typename T>
std::unique_ptr<T, decltype(&std::free)> own(T *reply)
{
    return {reply, &std::free};
}

constexpr int longestSide = 2048;

struct Display
{
    QMutex mutex;
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;
    bool shm = false;
    int bitsPerPixel = 0;

    bool ready()
    {
        if (connection && !xcb_connection_has_error(connection))
            return true;
        if (connection)
            xcb_disconnect(connection);
        screen = nullptr;
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection))
            return false;
        const xcb_setup_t *setup = xcb_get_setup(connection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return false;
        screen = screens.data;
        bitsPerPixel = 0;
        for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
            if (formats.data->depth == screen->root_depth)
                bitsPerPixel = formats.data->bits_per_pixel;
        }
        auto version = own(xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
        shm = version != nullptr;
        return true;
    }

    // The pixels of `r` as 32-bit words in the server's byte order, or a null image.
    QImage getImage(const QRect &r)
    {
        const qsizetype bytes = qsizetype(r.width()) * r.height() * 4;
        if (shm) {
            const int id = shmget(IPC_PRIVATE, size_t(bytes), IPC_CREAT | 0600);
            if (id >= 0) {
                void *memory = shmat(id, nullptr, 0);
                // Marked for removal at once: it goes away with the last detach, whatever happens below.
                shmctl(id, IPC_RMID, nullptr);
                if (memory != reinterpret_cast<void *>(-1)) {
                    const xcb_shm_seg_t segment = xcb_generate_id(connection);
                    // Checked, so that a refusal (a server on another host) is read here, not left queued.
                    auto attachError = own(xcb_request_check(
                        connection, xcb_shm_attach_checked(connection, segment, uint32_t(id), 1)));
                    QImage image;
                    xcb_generic_error_t *error = nullptr;
                    if (!attachError) {
                        auto reply = own(xcb_shm_get_image_reply(
                            connection,
                            xcb_shm_get_image(connection, screen->root, int16_t(r.x()), int16_t(r.y()),
                                              uint16_t(r.width()), uint16_t(r.height()), ~0u,
                                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                            &error));
                        std::free(error);
                        if (reply)
                            image = QImage(static_cast<const uchar *>(memory), r.width(), r.height(), r.width() * 4,
                                           QImage::Format_RGB32)
                                        .copy();
                        xcb_shm_detach(connection, segment);
                        xcb_flush(connection);
                    }
                    shmdt(memory);
                    if (!image.isNull())
                        return image;
                }
            }
            // A server on another host, or no segment to share: the plain request below.
            shm = false;
        }
        xcb_generic_error_t *error = nullptr;
        auto reply = own(xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(r.x()), int16_t(r.y()),
                          uint16_t(r.width()), uint16_t(r.height()), ~0u),
            &error));
        std::free(error);
        if (!reply || xcb_get_image_data_length(reply.get()) < bytes)
            return {};
        return QImage(xcb_get_image_data(reply.get()), r.width(), r.height(), r.width() * 4, QImage::Format_RGB32)
            .copy();
    }
};

Display &display()
{
    static Display *instance = new Display;
    return *instance;
}

bool waylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

} // namespace

ScreenCapture::Shot ScreenCapture::grab(const QRect &region)
{
    if (waylandSession()) {
        const QList<WindowList::Window> windows = WindowList::visibleWindows();
        const bool insideXWindow = std::any_of(windows.begin(), windows.end(), [&](const WindowList::Window &w) {
            return w.bounds.contains(region);
        });
        if (!insideXWindow)
            return {Status::unavailable, {}};
    }

    Display &d = display();
    QMutexLocker locker(&d.mutex);
    if (!d.ready())
        return {Status::unavailable, {}};
    if (d.bitsPerPixel != 32 || d.screen->root_depth < 24)
        return {Status::failed, {}};
    const QRect root(0, 0, d.screen->width_in_pixels, d.screen->height_in_pixels);
    if (region.isEmpty() || !root.contains(region))
        return {Status::failed, {}};

    QImage image = d.getImage(region);
    if (image.isNull())
        return {Status::failed, {}};
    const int longer = std::max(region.width(), region.height());
    if (longer > longestSide) {
        const double scale = double(longestSide) / longer;
        image = image.scaled(std::max(1, int(region.width() * scale)), std::max(1, int(region.height() * scale)),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return {Status::captured, std::move(image)};
}
