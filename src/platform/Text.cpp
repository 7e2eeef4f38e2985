#include "platform/Text.h"

#include "platform/IcuLocale.h"
#include "platform/Lang.h"

#include <algorithm>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/numberformatter.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/unistr.h>

namespace Text {
namespace {

icu::UnicodeString alias(const QString &text)
{
    // Read-only alias: no copy of the QString's buffer.
    return icu::UnicodeString(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString toQString(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// Grapheme boundaries of `text`, up to `limit` of them (negative: all).
template<typename Visit>
void forEachBoundary(const QString &text, Visit visit)
{
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!iterator) {
        // No break iterator: fall back to code points.
        for (qsizetype i = 0; i < text.size();) {
            i += (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
            if (!visit(i))
                return;
        }
        return;
    }
    icu::UnicodeString s = alias(text);
    iterator->setText(s);
    for (int32_t p = iterator->next(); p != icu::BreakIterator::DONE; p = iterator->next()) {
        if (!visit(qsizetype(p)))
            break;
    }
}

bool inSet(QChar c, const QString &set)
{
    return set.contains(c);
}

} // namespace

qsizetype length(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // Below the combining marks (U+0300) every character stands alone, except a line feed after a
    // carriage return.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x300; }))
        return text.size() - text.count(QLatin1String("\r\n"));
    qsizetype count = 0;
    forEachBoundary(text, [&count](qsizetype) {
        ++count;
        return true;
    });
    return count;
}

QStringList lines(const QString &text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029) {
            out.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    out.append(text.mid(start));
    return out;
}

QStringList characters(const QString &text)
{
    QStringList out;
    qsizetype start = 0;
    forEachBoundary(text, [&](qsizetype boundary) {
        out.append(text.mid(start, boundary - start));
        start = boundary;
        return true;
    });
    return out;
}

QString prefix(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    qsizetype seen = 0;
    qsizetype end = text.size();
    forEachBoundary(text, [&](qsizetype boundary) {
        if (++seen == count) {
            end = boundary;
            return false;
        }
        return true;
    });
    return text.left(end);
}

QString bounded(const QString &text, qsizetype count)
{
    // A character takes at least one code unit.
    return text.size() <= count ? text : prefix(text, count);
}

bool isPrintable(const QString &text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
            return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 == size || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

QString fold(const QString &text)
{
    // Latin-1 folds letter by letter: its letters with marks lose them, and nothing in it composes again.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; })) {
        // U+00C0–U+00FF folded, without their marks; ß, which folds to "ss", aside.
        static constexpr char16_t latinFolded[] = u"aaaaaa\u00E6ceeeeiiii\u00F0nooooo\u00D7\u00F8uuuuy\u00FE\u00DF"
                                                  u"aaaaaa\u00E6ceeeeiiii\u00F0nooooo\u00F7\u00F8uuuuy\u00FEy";
        QString out;
        out.reserve(text.size());
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x80)
                out += QChar(u >= u'A' && u <= u'Z' ? u + 0x20 : u);
            else if (u == 0xDF)
                out += QLatin1String("ss");
            else if (u == 0xB5)
                out += QChar(0x03BC); // the micro sign folds to mu
            else if (u >= 0xC0)
                out += QChar(latinFolded[u - 0xC0]);
            else
                out += c;
        }
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text.toCaseFolded();
    const icu::UnicodeString decomposed = nfd->normalize(alias(text), status);
    // Strip the non-spacing marks and fold the case in one walk. Full case folding goes code point by
    // code point, so each run of other characters folds on its own; ASCII folds to its lower case.
    const UChar *source = decomposed.getBuffer();
    const int32_t length = decomposed.length();
    QString stripped;
    stripped.reserve(length);
    std::u16string run;
    const auto flushRun = [&] {
        if (run.empty())
            return;
        UChar folded[256];
        UErrorCode foldStatus = U_ZERO_ERROR;
        const int32_t n = u_strFoldCase(folded, 256, run.data(), int32_t(run.size()), U_FOLD_CASE_DEFAULT, &foldStatus);
        if (U_SUCCESS(foldStatus)) {
            stripped.append(reinterpret_cast<const QChar *>(folded), n);
        } else {
            icu::UnicodeString whole(run.data(), int32_t(run.size()));
            whole.foldCase();
            stripped.append(toQString(whole));
        }
        run.clear();
    };
    for (int32_t i = 0; i < length;) {
        const UChar unit = source[i];
        if (unit < 0x80) {
            flushRun();
            stripped.append(QChar(unit >= u'A' && unit <= u'Z' ? unit + 0x20 : unit));
            ++i;
            continue;
        }
        UChar32 c;
        const int32_t start = i;
        U16_NEXT(source, i, length, c);
        if (u_charType(c) == U_NON_SPACING_MARK)
            continue;
        if (run.size() > 32)
            flushRun();
        run.append(reinterpret_cast<const char16_t *>(source + start), std::size_t(i - start));
    }
    flushRun();
    // Stripping can leave characters that compose again; text that is already composed is kept as it is.
    const icu::UnicodeString folded = alias(stripped);
    if (nfc->spanQuickCheckYes(folded, status) == folded.length() && U_SUCCESS(status))
        return stripped;
    status = U_ZERO_ERROR;
    const icu::UnicodeString composed = nfc->normalize(folded, status);
    if (U_FAILURE(status))
        return stripped;
    return toQString(composed);
}

bool isWhiteSpace(char32_t c)
{
    if (c < 0x80)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(UChar32(c));
}

namespace {
bool isNewline(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template<typename Pred>
QString trimBy(const QString &text, Pred strip)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end) {
        const char32_t c = text.at(start).isHighSurrogate() && start + 1 < end
            ? QChar::surrogateToUcs4(text.at(start), text.at(start + 1))
            : text.at(start).unicode();
        if (!strip(c))
            break;
        start += c > 0xFFFF ? 2 : 1;
    }
    while (end > start) {
        const bool pair = end - 2 >= start && text.at(end - 1).isLowSurrogate() && text.at(end - 2).isHighSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text.at(end - 2), text.at(end - 1)) : text.at(end - 1).unicode();
        if (!strip(c))
            break;
        end -= pair ? 2 : 1;
    }
    return text.mid(start, end - start);
}
} // namespace

QString trimmed(const QString &text)
{
    return trimBy(text, [](char32_t c) { return isWhiteSpace(c) || isNewline(c); });
}

QString trimmedKeepingNewlines(const QString &text)
{
    return trimBy(text, [](char32_t c) { return isWhiteSpace(c) && !isNewline(c); });
}

QString trimmedOf(const QString &text, const QString &set)
{
    return trimBy(text, [&set](char32_t c) { return c <= 0xFFFF && inSet(QChar(char16_t(c)), set); });
}

QString formatNumber(double value, int minFractionDigits, int maxFractionDigits, const QString &localeName)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto formatter = icu::number::NumberFormatter::withLocale(icuLocale(localeName))
                               .precision(icu::number::Precision::minMaxFraction(minFractionDigits, maxFractionDigits));
    const icu::UnicodeString out = formatter.formatDouble(value, status).toString(status);
    if (U_FAILURE(status))
        return QString::number(value, 'f', maxFractionDigits);
    return toQString(out);
}

QString formatNumber(double value, int minFractionDigits, int maxFractionDigits)
{
    return formatNumber(value, minFractionDigits, maxFractionDigits, L::currentLocaleName());
}

struct Regex::Impl
{
    std::unique_ptr<icu::RegexPattern> pattern;
};

Regex::Regex(const QString &pattern, bool caseInsensitive)
    : d(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    d->pattern.reset(icu::RegexPattern::compile(alias(pattern), caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0,
                                                parseError, status));
    if (U_FAILURE(status))
        d->pattern.reset();
}

Regex::~Regex() = default;

bool Regex::isValid() const
{
    return d->pattern != nullptr;
}

namespace {
Regex::Match matchOf(icu::RegexMatcher &m, const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    Regex::Match match;
    match.start = m.start(status);
    match.end = m.end(status);
    for (int32_t g = 0; g <= m.groupCount(); ++g) {
        const int32_t s = m.start(g, status);
        const int32_t e = m.end(g, status);
        match.groups.append(s < 0 ? QString() : text.mid(s, e - s));
    }
    return match;
}
} // namespace

std::optional<Regex::Match> Regex::firstMatch(const QString &text, qsizetype from) const
{
    if (!d->pattern)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> m(d->pattern->matcher(input, status));
    if (U_FAILURE(status) || !m->find(int64_t(from), status) || U_FAILURE(status))
        return std::nullopt;
    return matchOf(*m, text);
}

QList<Regex::Match> Regex::allMatches(const QString &text) const
{
    QList<Match> out;
    if (!d->pattern)
        return out;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> m(d->pattern->matcher(input, status));
    if (U_FAILURE(status))
        return out;
    while (m->find(status) && U_SUCCESS(status))
        out.append(matchOf(*m, text));
    return out;
}

bool Regex::matches(const QString &text) const
{
    if (!d->pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input = alias(text);
    std::unique_ptr<icu::RegexMatcher> m(d->pattern->matcher(input, status));
    return U_SUCCESS(status) && m->matches(status) && U_SUCCESS(status);
}

} // namespace Text
