/*
 * Turns a calendar date into short text in the conventions of the process's locale. The
 * environment supplies a locale name, which is narrowed to an entry of a sorted table, and a
 * scanner walks that entry's pattern, replacing date fields and copying the rest. Nothing is
 * cached, so each formatting call reads the environment again.
 */
#include "date_formats.h"
#include "module_writer.h"

#include "support/utf8.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vbgen {

namespace detail {

namespace {

// Binary search, so kLocaleDates must stay sorted by name in byte order. lower_bound yields the
// first entry not less than the key, hence the equality test.
const LocaleDates* Lookup(std::string_view name) {
    const LocaleDates* const end = kLocaleDates + kLocaleDateCount;
    const LocaleDates* found = std::lower_bound(kLocaleDates, end, name,
                                                [](const LocaleDates& entry, std::string_view key) {
                                                    return std::string_view(entry.name) < key;
                                                });
    return found != end && std::string_view(found->name) == name ? found : nullptr;
}

// digits is a minimum width: 5 with 2 digits gives "05", 12 with 1 stays "12". Digits are offsets
// from the locale's zero, so a zeroDigit of U+0660 turns 7 into U+0667.
void AppendNumber(std::string& out, const LocaleDates& locale, int value, int digits) {
    std::string text = std::to_string(value);
    if (text.size() < static_cast<std::size_t>(digits))
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    for (char c : text)
        support::AppendUtf8(out, locale.zeroDigit + static_cast<char32_t>(c - '0'));
}

} // namespace

const LocaleDates& FindLocaleDates(std::string_view name) {
    // An absent mark gives npos, the largest value, so min cuts at the earlier mark or keeps the
    // whole name: "de_AT.UTF-8" becomes "de_AT", then "de" if that has no entry.
    name = name.substr(0, std::min(name.find('.'), name.find('@')));
    if (const LocaleDates* exact = Lookup(name))
        return *exact;
    if (const LocaleDates* language = Lookup(name.substr(0, name.find_first_of("_-"))))
        return *language;
    // The table must hold an entry named "C", as this last resort is dereferenced without a test.
    return *Lookup("C");
}

const LocaleDates& SystemLocaleDates() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        // The first variable that is set and not empty decides, even when its locale has no entry.
        if (const char* value = std::getenv(variable); value && *value)
            return FindLocaleDates(value);
    }
    return FindLocaleDates("C");
}

// date must be valid, because its month and weekday index the name arrays.
std::string FormatDate(const LocaleDates& locale, std::chrono::year_month_day date) {
    const int year = static_cast<int>(date.year());
    const auto month = static_cast<unsigned>(date.month());
    const auto day = static_cast<unsigned>(date.day());
    // Monday 1 to Sunday 7.
    const unsigned weekday = std::chrono::weekday(std::chrono::sys_days(date)).iso_encoding();
    const std::string_view format = locale.shortFormat;
    std::string out;
    std::size_t at = 0;
    while (at < format.size()) {
        const char c = format[at];
        if (c == '\'') {
            if (at + 1 < format.size() && format[at + 1] == '\'') {
                out += '\'';
                at += 2;
                continue;
            }
            // Quoted text to the closing quote, a doubled quote standing for one.
            ++at;
            while (at < format.size()) {
                if (format[at] == '\'') {
                    if (at + 1 < format.size() && format[at + 1] == '\'') {
                        out += '\'';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                out += format[at++];
            }
            continue;
        }
        std::size_t run = 1;
        while (at + run < format.size() && format[at + run] == c)
            ++run;
        if (c == 'd') {
            run = std::min<std::size_t>(run, 4);
            if (run <= 2)
                AppendNumber(out, locale, static_cast<int>(day), static_cast<int>(run));
            else
                out += (run == 3 ? locale.shortDays : locale.longDays)[weekday - 1];
        } else if (c == 'M') {
            run = std::min<std::size_t>(run, 4);
            if (run <= 2)
                AppendNumber(out, locale, static_cast<int>(month), static_cast<int>(run));
            else
                out += (run == 3 ? locale.shortMonths : locale.longMonths)[month - 1];
        } else if (c == 'y' && run >= 2) {
            run = run >= 4 ? 4 : 2;
            // For 2005, two letters give "05": the padding restores the zero that the remainder
            // drops.
            AppendNumber(out, locale, run == 4 ? year : year % 100, static_cast<int>(run));
        } else {
            // Copying single bytes still carries multibyte UTF-8 separators through whole.
            out += c;
            run = 1;
        }
        at += run;
    }
    return out;
}

} // namespace detail

std::string ShortDateText(std::chrono::year_month_day date) {
    return detail::FormatDate(detail::SystemLocaleDates(), date);
}

std::chrono::year_month_day LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0.
    return std::chrono::year_month_day(std::chrono::year(local.tm_year + 1900),
                                       std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                       std::chrono::day(static_cast<unsigned>(local.tm_mday)));
}

} // namespace vbgen
