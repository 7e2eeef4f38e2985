#pragma once

#include "platform/ScreenCapture.h"
#include "readers/OpenPage.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QUrl>

#include <functional>
#include <optional>

// The pieces of reading what a page shows: one screenshot of a visible region, the image rectangles of
// its media frames, the tiles of a region, the rotation through long lists, and the download of a page's
// off-screen images.
class VisualPageObserver
{
public:
    // A screenshot of `region` (screen pixels) taken on the "visual-capture" worker. A grab that has not
    // answered within 4 s is given up as failed; while it still runs, further captures fail at once
    // instead of piling up behind it.
    static QCoro::Task<ScreenCapture::Shot> capture(QRectF region);

    // The pixel rectangle of the captured image that shows the screen rectangle `frame`, rounded outward.
    static QRect imageRect(const QRectF &frame, const QRectF &region, const QSize &imageSize);
    // The part of `image` (a capture of `region`) that shows `frame`; a null image when nothing of it does.
    static QImage crop(const QImage &image, const QRectF &region, const QRectF &frame);
    // `r` itself, then its four overlapping tiles of 60 % by 60 %: top left, top right, bottom left,
    // bottom right.
    static QList<QRectF> tiles(const QRectF &r);

    // At most `limit` items, continuing where the previous call left `offset` and wrapping to the start.
    template<typename T>
    static QList<T> window(const QList<T> &items, int &offset, int limit)
    {
        const qsizetype n = items.size();
        if (limit >= n) {
            offset = 0;
            return items;
        }
        const qsizetype start = std::max(offset, 0) % n;
        offset = int((start + limit) % n);
        QList<T> picked;
        for (qsizetype i = 0; i < limit; ++i)
            picked.append(items.at((start + i) % n));
        return picked;
    }

    // Which resolved addresses an image download may reach.
    using AddressCheck = std::function<bool(const QHostAddress &)>;
    // Neither loopback, private, link-local, multicast nor unspecified.
    static bool isPublicAddress(const QHostAddress &address);

    static constexpr qint64 maxImageBytes = 12'000'000;

    // The first image at an http or https address, or none: another scheme, a host that resolves to an
    // address `allowed` refuses (checked again at every redirect), a status other than 200, a body above
    // 12,000,000 bytes, more than 6 s, or a body that does not decode within the allocation limit.
    static QCoro::Task<std::optional<QImage>> image(QUrl url, AddressCheck allowed = isPublicAddress);
};
