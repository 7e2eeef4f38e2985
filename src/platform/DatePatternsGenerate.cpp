// Build tool: writes, for every locale ICU knows, the date patterns the program formats with (the
// locale's short time and the best pattern for each skeleton named on the command line), the month and
// day names and the digits those patterns write, as a C++ table. The program formats dates from the
// table and leaves ICU's calendars, time zones and pattern generator (a few megabytes of code and data
// once touched) unloaded.
//   hkw_date_patterns <output.inc> <skeleton>...
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numsys.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The fields of `pattern` ("M3": a month's abbreviated name; "d": a number), or nothing when the program's
// own formatter cannot write one of them as ICU does.
std::optional<std::set<std::string>> fieldsOf(const icu::UnicodeString &pattern)
{
    const std::u16string numeric = u"yMLdhHKkms";
    std::set<std::string> fields;
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length();) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (quoted || !letter) {
            ++i;
            continue;
        }
        int32_t n = 1;
        while (i + n < pattern.length() && pattern.charAt(i + n) == c)
            ++n;
        i += n;
        if ((c == u'M' || c == u'L') && n >= 3 && n <= 5)
            fields.insert(std::string(1, char(c)) + char('0' + n));
        else if ((c == u'E' && n <= 5) || (c == u'c' && n >= 3 && n <= 5))
            fields.insert(std::string(1, char(c)) + char('0' + std::max(3, int(n))));
        else if (c == u'a' && n <= 3)
            fields.insert("a");
        else if (numeric.find(c) != std::u16string::npos && n <= 4)
            fields.insert("d");
        else
            return std::nullopt;
    }
    if (quoted)
        return std::nullopt;
    return fields;
}

std::string utf8(const icu::UnicodeString &text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// A C++ string literal of UTF-8 `text`, every byte outside printable ASCII (and every quote, backslash
// and question mark) written as an octal escape.
std::string literal(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char byte : text) {
        if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\' || byte == '?') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            out += escape;
        } else {
            out += char(byte);
        }
    }
    return out + "\"";
}

// The names a field writes, one line "field=name|name|…" each; empty when a name holds '|' or a line break.
std::string namesOf(const std::set<std::string> &fields, const icu::DateFormatSymbols &symbols)
{
    std::string out;
    for (const std::string &field : fields) {
        if (field == "d")
            continue;
        const icu::UnicodeString *names = nullptr;
        int32_t count = 0;
        const auto context = field[0] == 'L' || field[0] == 'c' ? icu::DateFormatSymbols::STANDALONE : icu::DateFormatSymbols::FORMAT;
        const auto width = field[1] == '3' ? icu::DateFormatSymbols::ABBREVIATED
                           : field[1] == '4' ? icu::DateFormatSymbols::WIDE : icu::DateFormatSymbols::NARROW;
        int first = 0;
        if (field[0] == 'M' || field[0] == 'L') {
            names = symbols.getMonths(count, context, width);
        } else if (field[0] == 'E' || field[0] == 'c') {
            names = symbols.getWeekdays(count, context, width);
            first = 1; // ICU counts the days from 1, Sunday.
        } else {
            names = symbols.getAmPmStrings(count);
        }
        out += field + "=";
        for (int32_t i = first; i < count; ++i) {
            const std::string name = utf8(names[i]);
            if (name.find_first_of("|\n") != std::string::npos)
                return {};
            out += (i > first ? "|" : "") + name;
        }
        out += "\n";
    }
    return out;
}

struct Row
{
    std::vector<std::string> patterns; // literals, or nullptr
    std::string names;
    std::string digits;
};

Row rowOf(const icu::Locale &locale, const std::vector<icu::UnicodeString> &skeletons)
{
    Row row;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberingSystem> numbers(icu::NumberingSystem::createInstance(locale, status));
    if (U_FAILURE(status) || !numbers || numbers->isAlgorithmic() || numbers->getRadix() != 10) {
        row.patterns.assign(skeletons.size() + 1, "nullptr");
        return row;
    }
    const icu::UnicodeString digits = numbers->getDescription();
    if (digits != icu::UnicodeString(u"0123456789"))
        row.digits = utf8(digits);
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
    const bool gregorian = U_SUCCESS(status) && calendar && std::string(calendar->getType()) == "gregorian";
    status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(locale, status);
    const bool named = U_SUCCESS(status);

    std::vector<icu::UnicodeString> patterns;
    std::unique_ptr<icu::DateFormat> time(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    icu::UnicodeString shortTime;
    if (auto *simple = dynamic_cast<icu::SimpleDateFormat *>(time.get()))
        simple->toPattern(shortTime);
    patterns.push_back(shortTime);
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    for (const icu::UnicodeString &skeleton : skeletons) {
        status = U_ZERO_ERROR;
        const icu::UnicodeString best = generator ? generator->getBestPattern(skeleton, status) : icu::UnicodeString();
        patterns.push_back(U_SUCCESS(status) ? best : icu::UnicodeString());
    }

    std::set<std::string> used;
    for (const icu::UnicodeString &pattern : patterns) {
        const std::optional<std::set<std::string>> fields = pattern.isEmpty() ? std::nullopt : fieldsOf(pattern);
        // Dates of another calendar than the Gregorian are left to ICU; times read the same in any.
        const bool dated = (fields && std::any_of(fields->begin(), fields->end(), [](const std::string &f) {
                               return f[0] == 'M' || f[0] == 'L' || f[0] == 'E' || f[0] == 'c';
                           })) || pattern.indexOf(u'd') >= 0 || pattern.indexOf(u'y') >= 0;
        if (!fields || !named || (dated && !gregorian)) {
            row.patterns.push_back("nullptr");
            continue;
        }
        used.insert(fields->begin(), fields->end());
        row.patterns.push_back(literal(utf8(pattern)));
    }
    row.names = namesOf(used, symbols);
    if (row.names.empty() && std::any_of(used.begin(), used.end(), [](const std::string &f) { return f != "d"; }))
        row.patterns.assign(patterns.size(), "nullptr");
    return row;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output.inc> <skeleton>...\n", argv[0]);
        return 2;
    }
    std::vector<icu::UnicodeString> skeletons;
    for (int i = 2; i < argc; ++i)
        skeletons.push_back(icu::UnicodeString::fromUTF8(argv[i]));

    std::vector<icu::Locale> locales{icu::Locale::getRoot(), icu::Locale("en_US_POSIX")};
    int32_t count = 0;
    const icu::Locale *available = icu::Locale::getAvailableLocales(count);
    for (int32_t i = 0; i < count; ++i) {
        locales.push_back(available[i]);
        // Environments name a locale without its script (zh_TW for zh_Hant_TW): ICU resolves that name
        // itself, so the entry under it is what ICU gives for it.
        if (*available[i].getScript() && *available[i].getCountry())
            locales.emplace_back((std::string(available[i].getLanguage()) + "_" + available[i].getCountry()).c_str());
    }

    std::map<std::string, Row> table; // by locale name, sorted as strcmp sorts
    std::map<std::string, int> nameSets;
    for (const icu::Locale &locale : locales) {
        Row row = rowOf(locale, skeletons);
        if (!row.names.empty())
            nameSets.emplace(row.names, 0);
        table[*locale.getName() ? locale.getName() : "root"] = std::move(row);
    }

    std::ofstream out(argv[1], std::ios::trunc);
    out << "// Written by hkw_date_patterns from ICU " << U_ICU_VERSION << "; do not edit.\n";
    out << "static constexpr const char *datePatternSkeletons[] = {";
    for (int i = 2; i < argc; ++i)
        out << literal(argv[i]) << ", ";
    out << "};\n";
    out << "static constexpr int datePatternColumns = " << (argc - 1) << ";\n";
    out << "// The names of each field, one line \"field=name|name|...\" each: M3 a month's abbreviated name,\n"
           "// M4 its full name, M5 its narrow one (L: standing alone), E3, E4 and E5 a weekday's from Sunday\n"
           "// (c: standing alone), a the two day periods.\n";
    out << "static constexpr const char *datePatternNames[] = {\n";
    int index = 0;
    for (auto &[names, i] : nameSets) {
        i = index++;
        out << "    " << literal(names) << ",\n";
    }
    out << "};\n";
    out << "struct DatePatternRow { const char *locale; const char *patterns[" << (argc - 1)
        << "]; int names; const char *digits; };\n";
    out << "// Sorted by locale name; names -1 for none, digits null for 0-9.\n";
    out << "static constexpr DatePatternRow datePatternRows[] = {\n";
    for (const auto &[name, row] : table) {
        out << "    {\"" << name << "\", {";
        for (const std::string &p : row.patterns)
            out << p << ", ";
        out << "}, " << (row.names.empty() ? -1 : nameSets.at(row.names)) << ", "
            << (row.digits.empty() ? std::string("nullptr") : literal(row.digits)) << "},\n";
    }
    out << "};\n";
    return out ? 0 : 1;
}
