// Each locale's short date format and names as Qt has them, written at build time by
// castorel_qt_tables, and the formatting of a date by them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vbgen::detail {

// Every text of the tables, each ended by a NUL. The tables hold offsets into it rather than
// pointers, so that they need no relocation when a program starts.
extern const char kLocaleDateText[];

// A text of the tables: where it starts in kLocaleDateText.
struct LocaleText {
    std::uint32_t at;
    const char* c_str() const { return kLocaleDateText + at; }
    operator std::string_view() const { return c_str(); }
};

struct LocaleDates {
    LocaleText name; // as the environment names a locale: "de_DE", "de", "C"
    LocaleText shortFormat;
    char32_t zeroDigit;
    // Only for a format that shows them; else empty. Days from Monday.
    LocaleText shortMonths[12];
    LocaleText longMonths[12];
    LocaleText shortDays[7];
    LocaleText longDays[7];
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
