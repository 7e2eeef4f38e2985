#pragma once

#include <QColor>
#include <QString>
#include <optional>

// The colour of a hexadecimal text: "#RGB", "RRGGBB" or "#RRGGBBAA", white space around it allowed.
// Anything else (four digits, two "#") is no colour.
std::optional<QColor> colorFromHex(const QString &text);

// The colour darkened for an opaque band backing: each sRGB component times 0.22, alpha 1.
QColor opaqueBacking(const QColor &color);

// The colour of exactly "#" and six hexadecimal digits; anything else is no colour.
std::optional<QColor> colorFromSixDigitHex(const QString &text);
