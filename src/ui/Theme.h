#pragma once

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QObject>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <optional>

// The colours of the whole interface, each with a light and a dark value chosen by the appearance in
// effect, the brand gradient, and the one style sheet every view of the main window and the tray panel
// uses. The appearance follows the desktop's colour scheme (DesktopSettings) unless forced.
class Theme : public QObject
{
    Q_OBJECT
public:
    static Theme &shared();

    bool isDark() const;
    // Forces an appearance (tests, screenshots); nullopt follows the desktop again.
    void setForcedDark(std::optional<bool> dark);

    // The tokens, for the appearance in effect.
    static QColor canvas();
    static QColor card();
    static QColor cardRaised();
    static QColor fill();
    static QColor stroke();
    static QColor accent();
    static QColor text();
    static QColor secondary();
    static QColor good();
    static QColor warning();
    static QColor danger();
    // The brand gradient over a rectangle: top-leading "#2563EB" to bottom-trailing "#7C3AED", the same
    // in both appearances.
    static QLinearGradient brand(const QRectF &rect);

    // A colour at an opacity.
    static QColor alpha(QColor color, double opacity);
    // "#RRGGBB" or "rgba(r, g, b, a)" for style sheets.
    static QString css(const QColor &color);

    // The interface font family (the first installed of a short list of sans-serif families).
    static QString fontFamily();
    // The interface font at a pixel size (fractions allowed) and weight.
    static QFont font(double pixelSize, QFont::Weight weight = QFont::Normal);

    // The palette for what the style sheet leaves to the widget style (pickers and their lists).
    static QPalette palette();

    // The style sheet for the appearance in effect.
    QString styleSheet() const;

Q_SIGNALS:
    // The appearance changed: views recolour.
    void changed();

private:
    explicit Theme(QObject *parent = nullptr);
    // A colour from two hexadecimal texts, chosen by the appearance in effect.
    static QColor dynamic(const char *light, const char *dark);

    std::optional<bool> m_forcedDark;
    bool m_shownDark = false; // what the last announced change showed
};
