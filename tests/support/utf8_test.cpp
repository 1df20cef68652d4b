// UTF-8 decoding: what is well-formed, and what a bad byte becomes.
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace support {
namespace {

TEST(Utf8Test, ValidityAndUtf16) {
    const struct {
        std::string text;
        bool valid;
        std::u16string units;
    } cases[] = {
        {"", true, u""},
        {"Name", true, u"Name"},
        {"Caf\xC3\xA9 \xE2\x82\xAC", true, u"Caf\u00E9 \u20AC"},
        {"\xF0\x9F\x98\x80", true, u"\U0001F600"}, // a surrogate pair in UTF-16
        {"\xEF\xBF\xBE", true, u"\uFFFE"},         // a noncharacter is still UTF-8
        {"a\xFF"
         "b",
         false, u"a\uFFFDb"},
        {"\x80\xBF", false, u"\uFFFD\uFFFD"},                     // stray continuation bytes
        {"\xC0\x80", false, u"\uFFFD\uFFFD"},                     // overlong NUL
        {"\xED\xA0\x80", false, u"\uFFFD\uFFFD\uFFFD"},           // a surrogate
        {"\xF4\x90\x80\x80", false, u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        {"ab\xE2\x82", false, u"ab\uFFFD\uFFFD"},                 // cut short at the end
        {"\xE2\x82x", false, u"\uFFFD\uFFFDx"},                   // cut short by a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
        EXPECT_TRUE(ToUtf16(c.text) == c.units) << c.text;
    }
    std::string out;
    for (char32_t character : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'})
        AppendUtf8(out, character);
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

} // namespace
} // namespace support
