#include "platform/LocaleFormat.h"

#include "platform/IcuLocale.h"

#include "platform/Lang.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace LocaleFormat {
namespace {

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

QString shortTime(const QDateTime &when)
{
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale(L::currentLocaleName())));
    return format(formatter.get(), when);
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
