#include "ui/Pane.h"

#include "platform/Lang.h"
#include "ui/Icons.h"

namespace Panes {

QList<Pane> all()
{
    return {Pane::watchers, Pane::history, Pane::sounds, Pane::look, Pane::connections};
}

QString title(Pane pane)
{
    switch (pane) {
    case Pane::watchers: return L::t("Monitores", "Watchers");
    case Pane::history: return L::t("Histórico", "History");
    case Pane::sounds: return L::t("Sons", "Sounds");
    case Pane::look: return L::t("Aparência", "Look");
    case Pane::connections: return L::t("Conexões", "Connections");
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
