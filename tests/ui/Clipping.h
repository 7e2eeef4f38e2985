#pragma once

// What of a window cannot be seen: for the layout test and the screenshots.
#include <QAbstractScrollArea>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include "ui/Controls.h"

namespace clipping {

// The path of a widget, for the failure message.
inline QString pathOf(const QWidget *widget, const QWidget *root)
{
    QStringList names;
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget())
        names.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    return names.join(QLatin1Char('/'));
}

// Every visible widget's rectangle must fit across inside each of its ancestors up to the window, and
// down inside the window, except inside a scroll area's viewport, which scrolls vertically. A scroller without a
// vertical bar runs sideways on purpose (the sound categories) and holds items beyond its width.
inline QStringList clipped(QWidget *window)
{
    QStringList found;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(window) || widget->isWindow() || widget->width() == 0)
            continue;
        QRect area = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
        bool sideways = false;
        bool scrolls = false;
        for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
            if (auto *scroll = qobject_cast<QAbstractScrollArea *>(up->parentWidget()); scroll && up == scroll->viewport()) {
                sideways = scroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
                scrolls = true;
            }
            const QRect bounds(up->mapTo(window, QPoint(0, 0)), up->size());
            const bool across = area.left() >= bounds.left() - 1 && area.right() <= bounds.right() + 1;
            // Down, against what the eye sees: the window, or a viewport that does not scroll; a text against
            // each of its parents too, short of a viewport that scrolls.
            const bool seen = up == window || (!scrolls && (qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractScrollArea *>(up->parentWidget())));
            const bool down = !seen || scrolls || (area.top() >= bounds.top() - 1 && area.bottom() <= bounds.bottom() + 1);
            if (sideways)
                break;
            if (!across || !down) {
                found << QStringLiteral("%1 at %2,%3 %4×%5 %6 outside %7")
                             .arg(pathOf(widget, window))
                             .arg(area.x())
                             .arg(area.y())
                             .arg(area.width())
                             .arg(area.height())
                             .arg(across ? QStringLiteral("below") : QStringLiteral("beside"))
                             .arg(pathOf(up, window));
                break;
            }
        }
        // A line wider than its label is cut at the edge, mid-word, unless the label holds its whole text in
        // its tooltip (it draws the line ending in an ellipsis); a label that ends its text in one says so too.
        if (auto *label = qobject_cast<QLabel *>(widget); label && !label->wordWrap() && label->textFormat() == Qt::PlainText) {
            int widest = 0;
            for (const QString &line : label->text().split(QRegularExpression(QStringLiteral("[\n\u2028]"))))
                widest = qMax(widest, label->fontMetrics().horizontalAdvance(line));
            if (widest > label->contentsRect().width() + 1 && label->toolTip() != label->text())
                found << QStringLiteral("%1 cut at the edge: \"%2\" is %3 wide in %4")
                             .arg(pathOf(label, window), label->text())
                             .arg(widest)
                             .arg(label->contentsRect().width());
        }
        if (auto *elided = qobject_cast<ElidedLabel *>(widget); elided && elided->isElided() && elided->toolTip() != elided->fullText())
            found << QStringLiteral("%1 ends in an ellipsis without its whole text in the tooltip").arg(pathOf(elided, window));
        if (auto *label = qobject_cast<QLabel *>(widget); label && label->wordWrap() && !label->text().isEmpty()
                                                         && label->maximumHeight() == QWIDGETSIZE_MAX) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height() + 1)
                found << QStringLiteral("%1 cut: %2 high, needs %3").arg(pathOf(label, window)).arg(label->height()).arg(needed);
        }
    }
    return found;
}

} // namespace clipping
