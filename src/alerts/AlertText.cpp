#include "alerts/AlertText.h"

#include "platform/Text.h"

#include <cmath>
#include <locale.h>
#include <stdlib.h>

namespace AlertText {
namespace {

bool droppedByClean(char32_t c)
{
    if (c == 0x00B0)
        return false;
    if (c == 0xFE0F || c == 0x200D || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF))
        return true;
    return QChar::category(c) == QChar::Symbol_Other;
}

const QString kTitleSeparator = QStringLiteral(" · ");

} // namespace

QString clean(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    const QList<uint> scalars = text.toUcs4();
    for (uint c : scalars) {
        if (!droppedByClean(c))
            kept.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1));
    }
    // Runs of white space (newlines included) become one space.
    QStringList pieces;
    QString current;
    for (uint c : kept.toUcs4()) {
        if (Text::isWhiteSpace(c)) {
            if (!current.isEmpty())
                pieces.append(std::exchange(current, QString()));
        } else {
            current.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1));
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    return Text::trimmedOf(pieces.join(QLatin1Char(' ')), QStringLiteral("-\u2013\u2014:\u00B7 "));
}

QString cut(const QString &text, int limit)
{
    if (Text::length(text) <= limit)
        return text;
    QString prefix = Text::prefix(text, limit - 1);
    const qsizetype lastSpace = prefix.lastIndexOf(QLatin1Char(' '));
    if (lastSpace >= 0 && Text::length(prefix.left(lastSpace)) > limit / 2)
        prefix.truncate(lastSpace);
    return Text::trimmedOf(prefix, QStringLiteral(",;: -")) + QChar(0x2026);
}

QString firstClause(const QString &text)
{
    static const Text::Regex clauseEnd(QStringLiteral("(?<=[.!?])\\s+|\\n| [\u2014\u2013] |; "));
    if (!clauseEnd.isValid())
        return text;
    const auto match = clauseEnd.firstMatch(text);
    const QString clause = Text::trimmedKeepingNewlines(match ? text.left(match->start) : text);
    return clause.isEmpty() ? text : clause;
}

QStringList amounts(const QString &text)
{
    static const Text::Regex money(QStringLiteral("(R\\$|US\\$|\u20AC|\u00A3|\\$)\\s?(\\d[\\d.,]*\\d|\\d)"));
    QStringList out;
    if (!money.isValid())
        return out;
    for (const auto &m : money.allMatches(text)) {
        const QString mark = m.captured(1);
        const QString amount = mark + (mark.size() >= 2 ? QStringLiteral(" ") : QString()) + m.captured(2);
        if (out.contains(amount))
            continue;
        out.append(amount);
        if (out.size() == 2)
            break;
    }
    return out;
}

Brief brief(const QString &title, const QString &body)
{
    QStringList parts;
    for (const QString &part : title.split(kTitleSeparator)) {
        const QString cleaned = clean(part);
        if (!cleaned.isEmpty())
            parts.append(cut(cleaned, 40));
    }
    QString line = clean(body);
    if (Text::length(line) > 48) {
        const QStringList found = amounts(line);
        line = found.isEmpty() ? cut(firstClause(line), 48) : found.join(kTitleSeparator);
    }
    return {parts.join(kTitleSeparator), line};
}

} // namespace AlertText

namespace AlertDuration {

QString label(qint64 milliseconds)
{
    if (milliseconds < 1)
        return QStringLiteral("Até dispensar");
    if (milliseconds % 60000 == 0)
        return QString::number(milliseconds / 60000) + QStringLiteral(" min");
    return Text::formatNumber(double(milliseconds) / 1000.0, 0, 3) + QStringLiteral(" s");
}

std::optional<qint64> milliseconds(const QString &text)
{
    const QByteArray number = Text::trimmed(text).replace(QLatin1Char(','), QLatin1Char('.')).toUtf8();
    if (number.isEmpty())
        return std::nullopt;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const double seconds = strtod_l(number.constData(), &end, cLocale);
    if (end != number.constData() + number.size() || end == number.constData())
        return std::nullopt;
    if (std::isnan(seconds) || std::isinf(seconds) || seconds < 0 || seconds > 600)
        return std::nullopt;
    const auto ms = qint64(std::round(seconds * 1000.0));
    if (ms == 0 && seconds > 0)
        return std::nullopt;
    return ms;
}

} // namespace AlertDuration
