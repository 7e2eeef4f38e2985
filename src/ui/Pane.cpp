#include "ui/Pane.h"

#include "ui/Icons.h"

#include <QCoreApplication>

namespace Panes {

QList<Pane> all()
{
    return {Pane::watchers, Pane::history, Pane::sounds, Pane::look, Pane::connections};
}

QString title(Pane pane)
{
    switch (pane) {
    case Pane::watchers: return QCoreApplication::translate("Pane", "Watchers");
    case Pane::history: return QCoreApplication::translate("Pane", "History");
    case Pane::sounds: return QCoreApplication::translate("Pane", "Sounds");
    case Pane::look: return QCoreApplication::translate("Pane", "Look");
    case Pane::connections: return QCoreApplication::translate("Pane", "Connections");
    }
    return {};
}

QString symbol(Pane pane)
{
    switch (pane) {
    case Pane::watchers: return QString::fromLatin1(Icons::sym("dot.radiowaves.left.and.right"));
    case Pane::history: return QString::fromLatin1(Icons::sym("clock.arrow.circlepath"));
    case Pane::sounds: return QString::fromLatin1(Icons::sym("waveform"));
    case Pane::look: return QString::fromLatin1(Icons::sym("paintpalette"));
    case Pane::connections: return QString::fromLatin1(Icons::sym("link"));
    }
    return {};
}

QString key(Pane pane)
{
    switch (pane) {
    case Pane::watchers: return QStringLiteral("watchers");
    case Pane::history: return QStringLiteral("history");
    case Pane::sounds: return QStringLiteral("sounds");
    case Pane::look: return QStringLiteral("look");
    case Pane::connections: return QStringLiteral("connections");
    }
    return {};
}

} // namespace Panes
