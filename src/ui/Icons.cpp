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
                 "1.circle",
                 "alarm",
                 "alarm.fill",
                 "arrow.down.circle.fill",
                 "arrow.clockwise",
                 "bell",
                 "bell.badge",
                 "arrow.up",
                 "arrow.up.forward.app",
                 "arrow.uturn.backward",
                 "bell.fill",
                 "bell.slash",
                 "bolt.fill",
                 "checkmark",
                 "chevron.left",
                 "clock.arrow.circlepath",
                 "creditcard.fill",
                 "crown.fill",
                 "doc.text.magnifyingglass",
                 "dot.radiowaves.left.and.right",
                 "ellipsis",
                 "exclamationmark.triangle.fill",
                 "globe",
                 "headphones",
                 "heart",
                 "icloud",
                 "iphone",
                 "iphone.radiowaves.left.and.right",
                 "iphone.slash",
                 "laptopcomputer",
                 "laptopcomputer.and.iphone",
                 "link",
                 "macwindow",
                 "magnifyingglass",
                 "minus",
                 "minus.rectangle",
                 "music.note",
                 "music.note.list",
                 "network",
                 "doc.on.doc",
                 "hourglass",
                 "key.fill",
                 "lock.shield",
                 "paintpalette",
                 "pause.fill",
                 "person.crop.circle",
                 "play.circle",
                 "play.fill",
                 "play.rectangle.fill",
                 "rectangle.topthird.inset.filled",
                 "safari",
                 "safari.fill",
                 "slider.horizontal.3",
                 "speaker.fill",
                 "speaker.slash.fill",
                 "speaker.wave.1.fill",
                 "speaker.wave.2",
                 "speaker.wave.2.fill",
                 "speaker.wave.3.fill",
                 "text.alignleft",
                 "text.bubble",
                 "sparkles",
                 "text.bubble.fill",
                 "text.justify",
                 "trash",
                 "waveform",
                 "stop.fill",
                 "checkmark.circle.fill",
                 "circle",
                 "server.rack",
                 "xmark",
                 "eye",
                 "eye.slash",
                 "waveform.badge.plus",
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
