#include "platform/LocaleFormat.h"

#include "platform/IcuLocale.h"

#include "platform/Lang.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace LocaleFormat {
namespace {

#include "DatePatternTable.inc"

// The locale name the pattern table and ICU both go by: "pt_BR.UTF-8" → pt_BR; "C", "POSIX" and "" →
// en_US_POSIX.
QByteArray tableLocale(const QString &localeName)
{
    QString name = localeName;
    for (QChar cut : {QLatin1Char('.'), QLatin1Char('@')}) {
        const qsizetype at = name.indexOf(cut);
        if (at >= 0)
            name.truncate(at);
    }
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return QByteArrayLiteral("en_US_POSIX");
    return name.toLatin1();
}

int skeletonColumn(const QString &skeleton)
{
    for (int i = 0; i < int(std::size(datePatternSkeletons)); ++i) {
        if (skeleton == QLatin1String(datePatternSkeletons[i]))
            return i + 1;
    }
    return -1;
}

// The digits of the row (null: 0-9) for `value`, at least `width` of them.
QString number(const char *digits, int value, int width)
{
    QString ascii = QString::number(value);
    if (ascii.size() < width)
        ascii.prepend(QString(width - ascii.size(), QLatin1Char('0')));
    if (!digits)
        return ascii;
    const QString set = QString::fromUtf8(digits);
    const QList<uint> points = set.toUcs4();
    if (points.size() != 10)
        return ascii;
    QString out;
    for (QChar c : ascii) {
        const char32_t point = points[c.unicode() - u'0'];
        out += QString::fromUcs4(&point, 1);
    }
    return out;
}

// Name `index` of `field` in the row's names ("M3=Jan|Feb|…\n…").
QString nameOf(int names, QLatin1String field, int index)
{
    if (names < 0 || names >= int(std::size(datePatternNames)))
        return {};
    const QByteArray all = QByteArray::fromRawData(datePatternNames[names], qsizetype(std::strlen(datePatternNames[names])));
    for (const QByteArray &line : all.split('\n')) {
        if (line.size() > field.size() && line.startsWith(QByteArrayView(field.data(), field.size())) && line.at(field.size()) == '=') {
            const QList<QByteArray> values = line.mid(field.size() + 1).split('|');
            return index >= 0 && index < values.size() ? QString::fromUtf8(values[index]) : QString();
        }
    }
    return {};
}

// `when` (local time) written by an ICU date pattern of the row.
QString formatPattern(const QString &pattern, const QDateTime &when, const DatePatternRow &row)
{
    const QDate date = when.date();
    const QTime time = when.time();
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // 'quoted text'; '' is a quote, inside quotes or out.
            qsizetype j = i + 1;
            if (j < pattern.size() && pattern.at(j) == QLatin1Char('\'')) {
                out += c;
                i += 2;
                continue;
            }
            for (; j < pattern.size(); ++j) {
                if (pattern.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < pattern.size() && pattern.at(j + 1) == QLatin1Char('\'')) {
                        out += c;
                        ++j;
                        continue;
                    }
                    break;
                }
                out += pattern.at(j);
            }
            i = j + 1;
            continue;
        }
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && !(c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
            out += c;
            ++i;
            continue;
        }
        int n = 1;
        while (i + n < pattern.size() && pattern.at(i + n) == c)
            ++n;
        i += n;
        const char letter = char(c.unicode());
        const char width[] = {letter, char('0' + qBound(3, n, 5)), 0};
        switch (letter) {
        case 'y':
            out += n == 2 ? number(row.digits, date.year() % 100, 2) : number(row.digits, date.year(), n);
            break;
        case 'M':
        case 'L':
            out += n <= 2 ? number(row.digits, date.month(), n) : nameOf(row.names, QLatin1String(width), date.month() - 1);
            break;
        case 'E':
        case 'c':
            // The names start on Sunday.
            out += nameOf(row.names, QLatin1String(width), date.dayOfWeek() % 7);
            break;
        case 'a':
            out += nameOf(row.names, QLatin1String("a"), time.hour() < 12 ? 0 : 1);
            break;
        case 'd':
            out += number(row.digits, date.day(), n);
            break;
        case 'h':
            out += number(row.digits, time.hour() % 12 == 0 ? 12 : time.hour() % 12, n);
            break;
        case 'H':
            out += number(row.digits, time.hour(), n);
            break;
        case 'K':
            out += number(row.digits, time.hour() % 12, n);
            break;
        case 'k':
            out += number(row.digits, time.hour() == 0 ? 24 : time.hour(), n);
            break;
        case 'm':
            out += number(row.digits, time.minute(), n);
            break;
        case 's':
            out += number(row.digits, time.second(), n);
            break;
        default:
            // The table holds no pattern with other fields.
            break;
        }
    }
    return out;
}

const DatePatternRow *tableRow(const QByteArray &locale)
{
    const auto *end = std::end(datePatternRows);
    const auto *row = std::lower_bound(std::begin(datePatternRows), end, locale.constData(),
                                       [](const DatePatternRow &r, const char *name) { return std::strcmp(r.locale, name) < 0; });
    return row != end && locale == row->locale ? row : nullptr;
}

// The pattern of `column` for the locale, written from the table; empty when ICU must write it.
QString fromTable(const QDateTime &when, const QString &localeName, int column)
{
    const DatePatternRow *row = tableRow(tableLocale(localeName));
    if (!row || column < 0 || column >= datePatternColumns || !row->patterns[column])
        return {};
    return formatPattern(QString::fromUtf8(row->patterns[column]), when.toLocalTime(), *row);
}

QString toQString(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

icu::UnicodeString toIcu(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

UDate udate(const QDateTime &when)
{
    return UDate(when.toMSecsSinceEpoch());
}

QString format(icu::DateFormat *formatter, const QDateTime &when)
{
    if (!formatter)
        return when.toLocalTime().toString(Qt::ISODate);
    formatter->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString out;
    formatter->format(udate(when), out);
    return toQString(out);
}

} // namespace

QString currency(double amount, const QString &currencyCode, const QString &localeName)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray code = currencyCode.toUpper().toLatin1();
    const icu::CurrencyUnit unit(icu::StringPiece(code.constData(), code.size()), status);
    if (U_FAILURE(status))
        return QString::number(amount, 'f', 2) + QLatin1Char(' ') + currencyCode.toUpper();
    const auto formatter = icu::number::NumberFormatter::withLocale(icuLocale(localeName)).unit(unit);
    const icu::UnicodeString out = formatter.formatDouble(amount, status).toString(status);
    if (U_FAILURE(status))
        return QString::number(amount, 'f', 2) + QLatin1Char(' ') + currencyCode.toUpper();
    return toQString(out);
}

QString currency(double amount, const QString &currencyCode)
{
    return currency(amount, currencyCode, L::currentLocaleName());
}

QString integer(qint64 value, const QString &localeName)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto formatter = icu::number::NumberFormatter::withLocale(icuLocale(localeName));
    const icu::UnicodeString out = formatter.formatInt(value, status).toString(status);
    if (U_FAILURE(status))
        return QString::number(value);
    return toQString(out);
}

QString integer(qint64 value)
{
    return integer(value, L::currentLocaleName());
}

QString date(const QDateTime &when, const QString &skeleton, const QString &localeName)
{
    if (const QString text = fromTable(when, localeName, skeletonColumn(skeleton)); !text.isEmpty())
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icuLocale(localeName);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return when.toLocalTime().toString(Qt::ISODate);
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return when.toLocalTime().toString(Qt::ISODate);
    icu::SimpleDateFormat formatter(pattern, locale, status);
    if (U_FAILURE(status))
        return when.toLocalTime().toString(Qt::ISODate);
    return format(&formatter, when);
}

QString date(const QDateTime &when, const QString &skeleton)
{
    return date(when, skeleton, L::currentLocaleName());
}

QString fromPatternTable(const QDateTime &when, const QString &skeleton, const QString &localeName)
{
    return fromTable(when, localeName, skeleton.isEmpty() ? 0 : skeletonColumn(skeleton));
}

QString shortTime(const QDateTime &when, const QString &localeName)
{
    if (const QString text = fromTable(when, localeName, 0); !text.isEmpty())
        return text;
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale(localeName)));
    return format(formatter.get(), when);
}

QString shortTime(const QDateTime &when)
{
    return shortTime(when, L::currentLocaleName());
}

} // namespace LocaleFormat

icu::Locale icuLocale(QString localeName)
{
    const qsizetype cut = localeName.indexOf(QLatin1Char('.'));
    if (cut >= 0)
        localeName.truncate(cut);
    const qsizetype at = localeName.indexOf(QLatin1Char('@'));
    if (at >= 0)
        localeName.truncate(at);
    if (localeName.isEmpty() || localeName == QLatin1String("C") || localeName == QLatin1String("POSIX"))
        localeName = QStringLiteral("en_US_POSIX");
    return icu::Locale(localeName.toUtf8().constData());
}
