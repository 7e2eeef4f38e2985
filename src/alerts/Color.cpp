#include "alerts/Color.h"

#include "platform/Text.h"

std::optional<QColor> colorFromHex(const QString &text)
{
    QString hex = Text::trimmed(text);
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    if (hex.size() == 3) {
        QString doubled;
        for (QChar c : std::as_const(hex))
            doubled.append(c).append(c);
        hex = doubled;
    }
    if (hex.size() != 6 && hex.size() != 8)
        return std::nullopt;
    // Digits only, with one optional leading "+" counted among the characters (as an unsigned parse has it).
    qsizetype start = hex.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (start == hex.size())
        return std::nullopt;
    quint64 value = 0;
    for (qsizetype i = start; i < hex.size(); ++i) {
        const int digit = QChar(hex.at(i)).isDigit() && hex.at(i).unicode() < 128 ? hex.at(i).unicode() - '0'
            : (hex.at(i) >= QLatin1Char('a') && hex.at(i) <= QLatin1Char('f')) ? hex.at(i).unicode() - 'a' + 10
            : (hex.at(i) >= QLatin1Char('A') && hex.at(i) <= QLatin1Char('F')) ? hex.at(i).unicode() - 'A' + 10
                                                                                : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint64(digit);
    }
    QColor color;
    if (hex.size() == 6) {
        color.setRgbF(float((value >> 16) & 0xFF) / 255.0f, float((value >> 8) & 0xFF) / 255.0f,
                      float(value & 0xFF) / 255.0f, 1.0f);
    } else {
        color.setRgbF(float((value >> 24) & 0xFF) / 255.0f, float((value >> 16) & 0xFF) / 255.0f,
                      float((value >> 8) & 0xFF) / 255.0f, float(value & 0xFF) / 255.0f);
    }
    return color;
}

QColor opaqueBacking(const QColor &color)
{
    const QColor rgb = color.toRgb();
    if (!rgb.isValid())
        return QColor(0, 0, 0);
    QColor out;
    out.setRgbF(rgb.redF() * 0.22f, rgb.greenF() * 0.22f, rgb.blueF() * 0.22f, 1.0f);
    return out;
}

std::optional<QColor> colorFromSixDigitHex(const QString &text)
{
    if (text.size() != 7 || text.at(0) != QLatin1Char('#'))
        return std::nullopt;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    return colorFromHex(text);
}
