#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// Symbol names (as the views name them) mapped to the SVG icons bundled under "icons/" in the resource
// folder, through one table. Icons are drawn in one colour: the SVG's shape tinted.
namespace Icons {

// Marks a symbol name where it is written, so that the check of the table finds every name used.
constexpr const char *sym(const char *name) { return name; }

// Every symbol name with an icon.
QStringList known();
// The icon's file in the resource folder; empty for a name outside the table.
QString file(const QString &symbol);

// The symbol drawn in `color`, `size` logical pixels square, for the device pixel ratio `dpr`. An
// unknown symbol (or a missing file) gives a transparent pixmap and a warning.
QPixmap pixmap(const QString &symbol, int size, const QColor &color, qreal dpr = 1.0);
// The same as an icon.
QIcon icon(const QString &symbol, int size, const QColor &color);

} // namespace Icons
