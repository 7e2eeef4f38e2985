#include "ui/Theme.h"

#include "alerts/Color.h"
#include "platform/DesktopSettings.h"

#include <QFontDatabase>
#include <QStringList>

Theme &Theme::shared()
{
    static Theme *theme = new Theme;
    return *theme;
}

Theme::Theme(QObject *parent)
    : QObject(parent)
{
    // The desktop's settings change for other reasons too (motion, contrast, their first reading at
    // start); the colours and the style sheet follow only light or dark, and restyling a window is costly.
    m_shownDark = isDark();
    connect(&DesktopSettings::shared(), &DesktopSettings::changed, this, [this] {
        if (m_forcedDark || isDark() == m_shownDark)
            return;
        m_shownDark = isDark();
        Q_EMIT changed();
    });
}

bool Theme::isDark() const
{
    if (m_forcedDark)
        return *m_forcedDark;
    return DesktopSettings::shared().prefersDark();
}

void Theme::setForcedDark(std::optional<bool> dark)
{
    const bool before = isDark();
    m_forcedDark = dark;
    m_shownDark = isDark();
    if (isDark() != before)
        Q_EMIT changed();
}

QColor Theme::dynamic(const char *light, const char *dark)
{
    const QString hex = QString::fromLatin1(shared().isDark() ? dark : light);
    if (auto color = colorFromHex(hex))
        return *color;
    return text();
}

// The desktop has no fixed window and label colours of its own to follow here; these are the
// neutral ones the tokens are drawn against.
QColor Theme::canvas() { return dynamic("#F5F6F8", "#1B1C20"); }
QColor Theme::card() { return dynamic("#FFFFFF", "#23252B"); }
QColor Theme::cardRaised() { return dynamic("#F7F8FB", "#2B2E35"); }
QColor Theme::fill() { return dynamic("#EEF1F6", "#32353D"); }
QColor Theme::stroke() { return dynamic("#E3E7EE", "#3A3E47"); }
QColor Theme::accent() { return dynamic("#2563EB", "#5B8CFF"); }
QColor Theme::text() { return shared().isDark() ? QColor(0xF2, 0xF3, 0xF5) : QColor(0x1D, 0x1F, 0x24); }
QColor Theme::secondary() { return shared().isDark() ? QColor(0x9A, 0xA1, 0xAD) : QColor(0x6B, 0x72, 0x80); }
QColor Theme::good() { return dynamic("#12A150", "#3DD68C"); }
QColor Theme::warning() { return dynamic("#D97706", "#F5A524"); }
QColor Theme::danger() { return dynamic("#DC2626", "#F87171"); }

QLinearGradient Theme::brand(const QRectF &rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, QColor(0x25, 0x63, 0xEB));
    gradient.setColorAt(1, QColor(0x7C, 0x3A, 0xED));
    return gradient;
}

QColor Theme::alpha(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QString Theme::css(const QColor &color)
{
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QString Theme::fontFamily()
{
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char *name : {"Inter", "Cantarell", "Noto Sans", "DejaVu Sans"}) {
            if (installed.contains(QString::fromLatin1(name)))
                return QString::fromLatin1(name);
        }
        return QFont().family();
    }();
    return family;
}

QFont Theme::font(double pixelSize, QFont::Weight weight)
{
    QFont font(fontFamily());
    // Qt takes whole pixel sizes; fractional sizes round to the nearest.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

QPalette Theme::palette()
{
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, canvas());
        p.setColor(group, QPalette::WindowText, text());
        p.setColor(group, QPalette::Base, card());
        p.setColor(group, QPalette::AlternateBase, cardRaised());
        p.setColor(group, QPalette::Button, card());
        p.setColor(group, QPalette::ButtonText, text());
        p.setColor(group, QPalette::Text, text());
        p.setColor(group, QPalette::Highlight, accent());
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, card());
        p.setColor(group, QPalette::ToolTipText, text());
        p.setColor(group, QPalette::Light, cardRaised());
        p.setColor(group, QPalette::Midlight, stroke());
        p.setColor(group, QPalette::Mid, stroke());
        p.setColor(group, QPalette::Dark, stroke());
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 60));
        p.setColor(group, QPalette::PlaceholderText, secondary());
    }
    p.setColor(QPalette::Disabled, QPalette::Text, secondary());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, secondary());
    p.setColor(QPalette::Disabled, QPalette::WindowText, secondary());
    return p;
}

QString Theme::styleSheet() const
{
    const QString family = fontFamily();
    QString s;
    auto rule = [&s](const QString &text) { s += text + QLatin1Char('\n'); };

    rule(QStringLiteral("* { font-family: \"%1\"; }").arg(family));
    rule(QStringLiteral("QWidget#contentView, QWidget#conversationArea, QDialog { background: %1; }").arg(css(canvas())));
    rule(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(css(text())));
    rule(QStringLiteral("QLabel[tone=\"secondary\"] { color: %1; }").arg(css(secondary())));
    rule(QStringLiteral("QLabel[tone=\"danger\"] { color: %1; }").arg(css(danger())));
    rule(QStringLiteral("QLabel[tone=\"warning\"] { color: %1; }").arg(css(warning())));
    rule(QStringLiteral("QLabel[tone=\"accent\"] { color: %1; }").arg(css(accent())));
    rule(QStringLiteral("QLabel[tone=\"good\"] { color: %1; }").arg(css(good())));
    rule(QStringLiteral("QLabel[bubble=\"person\"] { color: white; }"));

    // Cards: the corner radius is part of the property's value.
    for (int radius : {8, 12, 14}) {
        rule(QStringLiteral("QFrame[card=\"%1\"] { background: %2; border: 1px solid %3; border-radius: %1px; }")
                 .arg(radius).arg(css(card()), css(stroke())));
        rule(QStringLiteral("QFrame[card=\"raised%1\"] { background: %2; border: 1px solid %3; border-radius: %1px; }")
                 .arg(radius).arg(css(cardRaised()), css(stroke())));
    }
    rule(QStringLiteral("QFrame[card] QLabel { border: none; }"));
    rule(QStringLiteral("QFrame[fillCard=\"true\"] { background: %1; border: none; border-radius: 8px; }").arg(css(fill())));
    rule(QStringLiteral("QFrame[hairline=\"true\"] { background: %1; border: none; min-height: 1px; max-height: 1px; }")
             .arg(css(stroke())));

    // Plan cards: the current plan's card is outlined in the healthy colour.
    rule(QStringLiteral("QFrame[planCard=\"other\"] { background: %1; border: 1px solid %2; border-radius: 12px; }")
             .arg(css(card()), css(stroke())));
    rule(QStringLiteral("QFrame[planCard=\"current\"] { background: %1; border: 2px solid %2; border-radius: 12px; }")
             .arg(css(card()), css(good())));
    rule(QStringLiteral("QFrame[planCard] QLabel { border: none; }"));
    rule(QStringLiteral("QLabel[badge=\"good\"] { background: %1; color: %2; border-radius: 8px; padding: 3px 7px; }")
             .arg(css(alpha(good(), 0.15)), css(good())));

    // Buttons.
    rule(QStringLiteral("QPushButton[kind=\"primary\"] { background: %1; color: white; border: none; border-radius: 9px;"
                        " padding: 8px 16px; font-size: 13px; font-weight: 600; }")
             .arg(css(accent())));
    rule(QStringLiteral("QPushButton[kind=\"primary\"]:pressed { background: %1; }").arg(css(alpha(accent(), 0.8))));
    rule(QStringLiteral("QPushButton[kind=\"primary\"]:disabled { background: %1; color: %2; }")
             .arg(css(alpha(accent(), 0.35)), css(alpha(QColor(Qt::white), 0.8))));
    rule(QStringLiteral("QPushButton[kind=\"quiet\"] { background: %1; color: %2; border: none; border-radius: 8px;"
                        " padding: 6px 12px; font-size: 12px; font-weight: 500; }")
             .arg(css(fill()), css(text())));
    rule(QStringLiteral("QPushButton[kind=\"quiet\"]:pressed { background: %1; }").arg(css(alpha(fill(), 0.6))));
    rule(QStringLiteral("QPushButton[kind=\"quiet\"]:disabled { color: %1; }").arg(css(secondary())));
    rule(QStringLiteral("QPushButton[kind=\"plain\"] { background: transparent; border: 1px solid %1; border-radius: 8px;"
                        " color: %2; padding: 6px 12px; font-size: 12px; font-weight: 500; }")
             .arg(css(stroke()), css(text())));
    rule(QStringLiteral("QPushButton[kind=\"plain\"]:hover { background: %1; }").arg(css(fill())));
    rule(QStringLiteral("QPushButton[kind=\"link\"] { background: transparent; border: none; color: %1;"
                        " font-size: 11px; font-weight: 600; padding: 0px; }")
             .arg(css(accent())));
    rule(QStringLiteral("QPushButton[kind=\"segment\"] { background: transparent; border: none; border-radius: 6px;"
                        " color: %1; padding: 4px 12px; font-size: 12px; font-weight: 500; }")
             .arg(css(text())));
    rule(QStringLiteral("QPushButton[kind=\"segment\"]:checked { background: %1; color: %2; font-weight: 600; }")
             .arg(css(card()), css(text())));
    rule(QStringLiteral("QFrame#segments { background: %1; border-radius: 8px; }").arg(css(fill())));

    // Account message.
    rule(QStringLiteral("QLabel#accountToast { background: %1; border: 1px solid %2; border-radius: 15px;"
                        " padding: 8px 12px; font-size: 12px; color: %3; }")
             .arg(css(alpha(card(), 0.94)), css(stroke()), css(text())));

    // Menus, tooltips, pickers, scroll bars.
    rule(QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 8px; padding: 5px; color: %3; }")
             .arg(css(card()), css(stroke()), css(text())));
    rule(QStringLiteral("QMenu::item { padding: 5px 18px 5px 12px; border-radius: 5px; font-size: 13px; }"));
    rule(QStringLiteral("QMenu::item:selected { background: %1; color: white; }").arg(css(accent())));
    rule(QStringLiteral("QMenu::item:disabled { color: %1; }").arg(css(secondary())));
    rule(QStringLiteral("QMenu::separator { height: 1px; background: %1; margin: 4px 6px; }").arg(css(stroke())));
    rule(QStringLiteral("QToolTip { background: %1; color: %2; border: 1px solid %3; padding: 4px; }")
             .arg(css(card()), css(text()), css(stroke())));
    rule(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }"));
    rule(QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"));
    rule(QStringLiteral("QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }")
             .arg(css(alpha(secondary(), 0.45))));
    rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page"
                        " { background: none; height: 0px; }"));
    rule(QStringLiteral("QToolButton[kind=\"disclosure\"] { border: none; background: transparent; color: %1;"
                        " font-size: 12px; font-weight: 600; }")
             .arg(css(text())));
    return s;
}
