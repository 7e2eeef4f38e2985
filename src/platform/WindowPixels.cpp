#include "platform/WindowPixels.h"

#include "platform/X11.h"

#include <QSysInfo>

#include <cstdlib>

namespace {

// Whether the window's pixels are 32-bit words 0x??RRGGBB in the host's byte order, as QImage's
// RGB32 and ARGB32_Premultiplied are.
bool matchesQImage(xcb_connection_t *connection, xcb_window_t window, uint8_t *depth)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    bool matches = false;
    if (attributes && geometry && (geometry->depth == 24 || geometry->depth == 32)) {
        const xcb_setup_t *setup = xcb_get_setup(connection);
        const bool byteOrder = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST)
            == (QSysInfo::ByteOrder == QSysInfo::LittleEndian);
        bool thirtyTwoBits = false;
        for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
            if (formats.data->depth == geometry->depth)
                thirtyTwoBits = formats.data->bits_per_pixel == 32;
        }
        bool masks = false;
        for (auto screens = xcb_setup_roots_iterator(setup); screens.rem && !masks; xcb_screen_next(&screens)) {
            for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths)) {
                for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
                    if (visuals.data->visual_id == attributes->visual)
                        masks = visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visuals.data->red_mask == 0xff0000
                            && visuals.data->green_mask == 0xff00 && visuals.data->blue_mask == 0xff;
                }
            }
        }
        matches = byteOrder && thirtyTwoBits && masks;
        *depth = geometry->depth;
    }
    free(attributes);
    free(geometry);
    return matches;
}

} // namespace

WindowPixels::~WindowPixels()
{
    release();
}

void WindowPixels::release()
{
    if (xcb_connection_t *connection = x11Connection(); connection && m_gc)
        xcb_free_gc(connection, m_gc);
    m_gc = 0;
    m_window = 0;
    m_usable = false;
}

bool WindowPixels::put(quintptr window, QPoint at, const QImage &image)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window || image.depth() != 32)
        return false;
    if (window != m_window) {
        release();
        m_window = window;
        m_usable = matchesQImage(connection, xcb_window_t(window), &m_depth);
        if (m_usable) {
            m_gc = xcb_generate_id(connection);
            const uint32_t noExposures = 0;
            xcb_create_gc(connection, m_gc, xcb_window_t(window), XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        }
    }
    // The request's header takes 24 bytes; the length is counted in 4-byte units.
    const size_t bytes = size_t(image.bytesPerLine()) * size_t(image.height());
    if (!m_usable || image.bytesPerLine() != image.width() * 4
        || bytes + 24 > size_t(xcb_get_maximum_request_length(connection)) * 4)
        return false;
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(window), m_gc, uint16_t(image.width()),
                  uint16_t(image.height()), int16_t(at.x()), int16_t(at.y()), 0, m_depth, uint32_t(bytes), image.constBits());
    xcb_flush(connection);
    return true;
}
