#pragma once

#include "alerts/AlertPresentation.h"
#include "alerts/StripeBacking.h"
#include "api/Alert.h"

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <utility>

class QPainter;

// Draws one frame of an alert's band: the backing, the animation of the alert's style and its text.
// Every frame is a function of the size, the animation time and the alert alone.
class StripeRenderer
{
public:
    // `notch`: the horizontal extent of a camera housing in the band's own coordinates, if any.
    StripeRenderer(const Alert &alert, StripeBacking backing, std::optional<std::pair<double, double>> notch = {});

    // The animation time of a frame: a still frame at 0.62 s under reduce motion, else elapsed × speed.
    static double animationTime(double elapsed, double speed, bool reduceMotion);

    void draw(QPainter &painter, const QSizeF &size, double t, bool reduceMotion) const;

    // The part of the band that is drawn on: the black island for the capsule, else the whole band.
    QPainterPath coveredShape(const QSizeF &size) const;

    StripeBacking backing() const { return m_backing; }
    const Presentation &presentation() const { return m_presentation; }
    const QString &capsuleText() const { return m_islandText; }

private:
    void paint(QPainter &painter, const QSizeF &size, double t) const;
    void drawIsland(QPainter &painter, const QSizeF &size, double t, bool reduceMotion) const;
    void drawLabel(QPainter &painter, const QSizeF &size) const;
    double labelWidth(const QSizeF &size) const;
    QPainterPath islandPath(const QSizeF &size) const;
    void islandGeometry(const QSizeF &size, double &x, double &width, double &anchor, double &textWidth) const;

    StripeBacking m_backing;
    std::optional<std::pair<double, double>> m_notch;
    Presentation m_presentation;
    QString m_name;
    QString m_message;
    QString m_islandText;
    QFont m_nameFont;
    QFont m_messageFont;
    QFont m_islandFont;
};
