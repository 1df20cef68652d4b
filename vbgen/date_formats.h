// Each locale's short date format and names as Qt has them, written at build time by
// castorel_qt_tables, and the formatting of a date by them.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace vbgen::detail {

struct LocaleDates {
    const char* name; // as the environment names a locale: "de_DE", "de", "C"
    const char* shortFormat;
    char32_t zeroDigit;
    // Only for a format that shows them; else empty. Days from Monday.
    const char* shortMonths[12];
    const char* longMonths[12];
    const char* shortDays[7];
    const char* longDays[7];
};
// Sorted by name.
extern const LocaleDates kLocaleDates[];
extern const std::size_t kLocaleDateCount;

// The locale of a name as LC_ALL, LC_TIME or LANG give it ("de_DE.UTF-8@euro"): the codeset
// and modifier are left out, a name not known is tried by its language alone, and what is
// not known at all is the C locale.
const LocaleDates& FindLocaleDates(std::string_view name);

// The locale that dates are written in: the first of LC_ALL, LC_TIME and LANG that is set.
const LocaleDates& SystemLocaleDates();

// The date written by a Qt date format: d dd ddd dddd, M MM MMM MMMM, yy yyyy, quoted
// 'text' ('' for a quote); anything else stands as it is.
std::string FormatDate(const LocaleDates& locale, std::chrono::year_month_day date);

} // namespace vbgen::detail
