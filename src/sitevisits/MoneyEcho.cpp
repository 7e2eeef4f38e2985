#include "sitevisits/MoneyEcho.h"

#include "platform/Text.h"

#include <limits>

namespace {

QString lettersAndNumbers(const QString &text)
{
    QString out;
    for (char32_t c : text.toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

std::optional<qint64> decimal(const QString &digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

bool MoneyEcho::isEcho(const std::optional<QString> &place, const QString &source, const QString &text, double at)
{
    if (!place)
        return false;
    const auto amount = cents(text);
    if (!amount)
        return false;
    m_told.removeIf([at](const Told &t) { return at - t.at > window; });
    int others = 0;
    int own = 0;
    for (const Told &t : std::as_const(m_told)) {
        if (t.place != *place || t.cents != *amount)
            continue;
        (t.source == source ? own : others) += 1;
    }
    if (own < others)
        return true;
    m_told.append({*place, source, *amount, at});
    return false;
}

std::optional<QString> MoneyEcho::place(const std::optional<QString> &host)
{
    if (!host || host->isEmpty())
        return std::nullopt;
    const QStringList labels = host->toLower().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    QString chosen;
    if (labels.size() < 2) {
        chosen = *host;
    } else if (labels.size() == 2) {
        chosen = labels.first();
    } else {
        static const QStringList generic{QStringLiteral("com"), QStringLiteral("net"), QStringLiteral("org"),
                                         QStringLiteral("gov"), QStringLiteral("edu"), QStringLiteral("co")};
        chosen = labels.at(labels.size() - 2);
        if (generic.contains(chosen))
            chosen = labels.at(labels.size() - 3);
    }
    const QString key = lettersAndNumbers(Text::fold(chosen));
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

std::optional<qint64> MoneyEcho::cents(const QString &text)
{
    static const Text::Regex amount(QStringLiteral(
        "(?:R\\$|US\\$|\\$|\u20AC|\u00A3)\\s?(\\d+[.,]\\d{2}(?!\\d)|\\d{1,3}(?:[.,\\u00a0 ]\\d{3})+(?:[.,]\\d{2})?(?!\\d)|\\d+)"));
    const auto match = amount.firstMatch(text);
    if (!match)
        return std::nullopt;
    const QString matched = match->captured(0);
    qsizetype first = 0;
    while (first < matched.size() && !matched.at(first).isNumber())
        ++first;
    QString number;
    for (QChar c : matched.mid(first)) {
        if (!c.isSpace() && c != QChar(0x00A0))
            number.append(c);
    }
    const qsizetype separator = std::max(number.lastIndexOf(QLatin1Char(',')), number.lastIndexOf(QLatin1Char('.')));
    QString whole = number;
    QString fraction = QStringLiteral("00");
    if (separator >= 0 && number.size() - separator - 1 == 2) {
        whole = number.left(separator);
        fraction = number.mid(separator + 1);
    }
    QString wholeDigits;
    for (QChar c : std::as_const(whole)) {
        if (c.isNumber())
            wholeDigits.append(c);
    }
    const auto units = decimal(wholeDigits);
    const auto hundredths = decimal(fraction);
    if (!units || !hundredths)
        return std::nullopt;
    // An amount whose cents do not fit is no amount.
    qint64 result = 0;
    if (__builtin_mul_overflow(*units, qint64(100), &result) || __builtin_add_overflow(result, *hundredths, &result))
        return std::nullopt;
    return result;
}
