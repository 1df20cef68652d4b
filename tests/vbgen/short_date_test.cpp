// The header's short date: Qt's locale data, written at build time, gives the text Qt gives.
#include "vbgen/date_formats.h"
#include "vbgen/module_writer.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include <cstdlib>
#include <optional>

namespace vbgen::detail {
namespace {

std::vector<std::chrono::year_month_day> SampleDates() {
    using namespace std::chrono;
    std::vector<year_month_day> dates;
    // The remainder keeps the day within 1 to 28, which every month has: month 5 gives 25 + 1 =
    // 26, month 6 gives 30 % 28 + 1 = 3.
    for (unsigned m = 1; m <= 12; ++m) // every month, every weekday, one- and two-digit days
        dates.push_back(year(2001) / month(m) / day(m * 5 % 28 + 1));
    // One-digit day and month with years that end in 00 and 09 show where a locale pads with
    // zeros.
    for (int y : {1970, 1999, 2000, 2009, 2026, 2100})
        dates.push_back(year(y) / month(9) / day(9));
    return dates;
}

TEST(ShortDateTest, EveryLocaleWritesDatesAsQtDoes) {
    // Without this an empty table would pass, as the loop would compare nothing.
    ASSERT_GT(kLocaleDateCount, 100u);
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < kLocaleDateCount; ++i) {
        const LocaleDates& locale = kLocaleDates[i];
        // Names must rise strictly by byte value, which also rules out a name listed twice.
        if (i > 0) {
            EXPECT_LT(std::string_view(kLocaleDates[i - 1].name), std::string_view(locale.name));
        }
        const QLocale qt(QString::fromUtf8(locale.name.c_str()));
        for (const auto& date : SampleDates()) {
            const QDate day(static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                            static_cast<int>(unsigned(date.day())));
            const std::string expected = qt.toString(day, QLocale::ShortFormat).toStdString();
            // The counter rises for each mismatch, but just the first ten are printed; the total
            // is checked after the loop.
            if (FormatDate(locale, date) != expected && ++mismatches <= 10)
                ADD_FAILURE() << locale.name.c_str() << ": " << FormatDate(locale, date) << " for "
                              << expected;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// Names as the environment gives them find the locale Qt finds for them.
TEST(ShortDateTest, LocaleNamesAreFoundAsQtFindsThem) {
    const std::chrono::year_month_day date{std::chrono::year(2001), std::chrono::month(9),
                                           std::chrono::day(9)};
    // Among the names are ones with a codeset or a modifier, a language alone, and made-up parts
    // such as de_XX and xx_YY, for which Qt's own fallback is the measure.
    for (const char* name : {"C", "C.UTF-8", "POSIX", "en_US.UTF-8", "de_DE.UTF-8@euro", "de",
                             "de_XX", "xx_YY", "pt_BR", "sr_RS", "zh_TW.Big5", "ar_EG", "en_GB"}) {
        const QLocale qt{QString::fromUtf8(name)};
        EXPECT_EQ(FormatDate(FindLocaleDates(name), date),
                  qt.toString(QDate(2001, 9, 9), QLocale::ShortFormat).toStdString())
            << name;
    }
}

// Dates are written in the locale of LC_ALL, else LC_TIME, else LANG; empty is unset.
TEST(ShortDateTest, TheEnvironmentNamesTheLocale) {
    // Null stands for a variable that is not set, "" for one set to an empty text.
    struct Case {
        const char* all;
        const char* time;
        const char* lang;
        const char* text;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "9 Sep 2001"},   {nullptr, nullptr, "C.UTF-8", "9 Sep 2001"},
        {nullptr, nullptr, "en_US.UTF-8", "9/9/01"}, {nullptr, "de_DE", "en_US", "09.09.01"},
        {"en_US", "de_DE", "de_DE", "9/9/01"},       {"", "", "de_DE.UTF-8", "09.09.01"},
    };
    // Copies the value, because a later setenv or unsetenv may invalidate the pointer that getenv
    // returned.
    const auto saved = [](const char* variable) -> std::optional<std::string> {
        const char* value = std::getenv(variable);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto set = [](const char* variable, const char* value) {
        if (value)
            setenv(variable, value, 1);
        else
            unsetenv(variable);
    };
    const std::optional<std::string> all = saved("LC_ALL"), time = saved("LC_TIME"),
                                     lang = saved("LANG");
    for (const Case& c : cases) {
        set("LC_ALL", c.all);
        set("LC_TIME", c.time);
        set("LANG", c.lang);
        // An EXPECT lets the loop go on after a failure, so the lines below it still give the
        // process its old variables back; an ASSERT would return before them.
        EXPECT_EQ(
            ShortDateText({std::chrono::year(2001), std::chrono::month(9), std::chrono::day(9)}),
            c.text)
            << (c.all ? c.all : "-") << " " << (c.time ? c.time : "-") << " "
            << (c.lang ? c.lang : "-");
    }
    set("LC_ALL", all ? all->c_str() : nullptr);
    set("LC_TIME", time ? time->c_str() : nullptr);
    set("LANG", lang ? lang->c_str() : nullptr);
}

} // namespace
} // namespace vbgen::detail
