#include "ui/Icons.h"

#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace Icons {
namespace {

// Symbol name -> file under icons/.
const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> files = [] {
        QHash<QString, QString> t;
        for (const char *name : {
                 "arrow.clockwise",
                 "arrow.up",
                 "arrow.up.forward.app",
                 "arrow.uturn.backward",
                 "bell.fill",
                 "bell.slash",
                 "checkmark",
                 "clock.arrow.circlepath",
                 "crown.fill",
                 "doc.on.doc",
                 "dot.radiowaves.left.and.right",
                 "ellipsis",
                 "exclamationmark.triangle.fill",
                 "hourglass",
                 "key.fill",
                 "link",
                 "lock.shield",
                 "paintpalette",
                 "person.crop.circle",
                 "safari.fill",
                 "sparkles",
                 "text.bubble.fill",
                 "waveform",
                 "xmark",
             })
            t.insert(QString::fromLatin1(name), QString::fromLatin1(name) + QStringLiteral(".svg"));
        return t;
    }();
    return files;
}

} // namespace

QStringList known()
{
    QStringList names = table().keys();
    names.sort();
    return names;
}

QString file(const QString &symbol)
{
    const auto it = table().constFind(symbol);
    if (it == table().constEnd())
        return {};
    return Bundle::resource(QStringLiteral("icons/") + *it);
}

QPixmap pixmap(const QString &symbol, int size, const QColor &color, qreal dpr)
{
    const int side = qMax(1, qRound(size * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QString path = file(symbol);
    QSvgRenderer renderer;
    if (path.isEmpty() || !renderer.load(path)) {
        HKW_WARN("ui") << "no icon for the symbol" << symbol;
    } else {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(dpr);
    return result;
}

QIcon icon(const QString &symbol, int size, const QColor &color)
{
    QIcon icon;
    icon.addPixmap(pixmap(symbol, size, color, 1.0));
    icon.addPixmap(pixmap(symbol, size, color, 2.0));
    return icon;
}

} // namespace Icons
