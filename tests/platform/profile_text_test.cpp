/*
 * Checks lookup and update of entries in profile text held in memory, with no files involved.
 * Tables of small texts fix the exact rules for blanks, line ends, duplicates and malformed lines,
 * and generated texts check that an update leaves other entries alone. The two functions are
 * tested against each other: what the update writes, the lookup must find. An update returns the
 * whole new text, or `nullopt` when it refuses the entry, so results can be fed into the next
 * update.
 */
#include "platform/profile/profile_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::FindProfileValue;
using platform::UpdateProfileText;

// The three bytes of the UTF-8 byte-order mark. A `std::string` lets the tables join it to
// literals with `+`.
const std::string kBom = "\xEF\xBB\xBF";

struct ReadCase {
    std::string name;
    std::string text;
    std::string section;
    std::string key;
    // `nullopt` means the entry was not found, whereas an empty string means it was found with no
    // value, as in "A=".
    std::optional<std::string> value;
};

TEST(FindProfileValue, ReadsEntriesOfTheirSection) {
    // Names match without regard to case, and blanks are trimmed at the ends but kept inside, so
    // "=  x y \t" yields "x y". Only the first of two equal sections is searched: B in a second
    // [Code] is not found. An unclosed "[Next" does not end the section above it, so A=1 below it
    // still belongs to [Code].
    const std::vector<ReadCase> cases = {
        {"plain", "[Code]\nA=1\n", "Code", "A", "1"},
        {"other key", "[Code]\nA=1\n", "Code", "B", std::nullopt},
        {"other section", "[Code]\nA=1\n[Next]\nB=2\n", "Code", "B", std::nullopt},
        {"later section", "[Code]\nA=1\n[Next]\nB=2\n", "Next", "B", "2"},
        {"case of names", "[CODE]\nprivate FUNCTIONS=0\n", "code", "Private functions", "0"},
        {"blanks around names and value", " [ Code ] \n \t A \t=  x y \t\n", "Code", "A", "x y"},
        {"blanks in the question", "[Code]\nA=1\n", " Code ", " A ", "1"},
        {"empty value", "[Code]\nA=\n", "Code", "A", ""},
        {"equals in value", "[Code]\nA=b=c\n", "Code", "A", "b=c"},
        {"crlf", "[Code]\r\nA=1\r\nB=2\r\n", "Code", "A", "1"},
        {"no final line end", "[Code]\nA=1", "Code", "A", "1"},
        {"lone cr stays in value", "[Code]\nA=1\r2\n", "Code", "A", "1\r2"},
        {"lone cr at the end is a blank", "[Code]\nA=1\r", "Code", "A", "1"},
        {"byte-order mark", kBom + "[Code]\nA=1\n", "Code", "A", "1"},
        {"first duplicate key", "[Code]\nA=1\nA=2\n", "Code", "A", "1"},
        {"first duplicate section", "[Code]\nA=1\n[Code]\nB=2\n", "Code", "B", std::nullopt},
        {"key before any section", "A=1\n[Code]\n", "Code", "A", std::nullopt},
        {"line without equals", "[Code]\nA\n", "Code", "A", std::nullopt},
        {"comment", "[Code]\n;A=1\n", "Code", "A", std::nullopt},
        {"unclosed header is no section", "[Code]\n[Next\nA=1\n", "Code", "A", std::nullopt},
        {"unclosed header", "[Next\nA=1\n", "Next", "A", std::nullopt},
        {"text after header", "[Code] ; note\nA=1\n", "Code", "A", "1"},
        {"empty key", "[Code]\n=1\n", "Code", "", std::nullopt},
        {"empty text", "", "Code", "A", std::nullopt},
        {"long line", "[Code]\nA=" + std::string(100000, 'x') + "\n", "Code", "A",
         std::string(100000, 'x')},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(FindProfileValue(c.text, c.section, c.key), c.value) << c.name;
    }
}

TEST(FindProfileValue, SurvivesBinaryGarbage) {
    std::string garbage;
    for (int i = 0; i < 4096; ++i) {
        // 7919 is odd, so the low byte runs through all 256 values before repeating, sixteen times
        // over the 4096 bytes. Line feeds, brackets, equals signs and zero bytes are thus all
        // present.
        garbage += static_cast<char>((i * 7919 + 13) % 256);
    }
    // The leading line feed ends the last garbage line; without it the header would not start a
    // line of its own.
    const std::string text = garbage + "\n[Code]\nA=1\n" + garbage;
    EXPECT_EQ(FindProfileValue(text, "Code", "A"), "1");
    EXPECT_EQ(FindProfileValue(garbage, "Code", "A"), std::nullopt);
    // The garbage has no [Code] section, so the new one goes at the end and the input must survive
    // unchanged as a prefix.
    EXPECT_EQ(UpdateProfileText(garbage, "Code", "A", "1")->substr(0, garbage.size()), garbage);
}

// Texts made of the pieces profile files are made of, in random order.
std::string RandomProfileText(std::uint32_t& seed) {
    static const std::string pieces[] = {"[Code]", "[ code ]", "[Next]", "[",  "]",  "=",
                                         "A",      "a",        "B",      " ",  "\r", "\n",
                                         "\r\n",   ";",        "x",      kBom, "\t", "\xFF"};
    std::string text;
    const int count = static_cast<int>(seed % 40);
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The high half of the seed picks the piece, because the low bits of this kind of
        // generator repeat after very short cycles. Unsigned overflow in the step above simply
        // wraps.
        text += pieces[(seed >> 16) % std::size(pieces)];
    }
    return text;
}

TEST(UpdateProfileText, OnAnyTextChangesOnlyTheWrittenEntry) {
    // A fixed seed gives the same 3000 texts on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        seed = seed * 1664525u + 1013904223u;
        const std::string before = RandomProfileText(seed);
        const std::optional<std::string> after = UpdateProfileText(before, "Code", "A", "new");
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(FindProfileValue(*after, "Code", "A"), "new") << testing::PrintToString(before);
        // Each neighbour is looked up in both texts and the answers compared, so an entry that was
        // absent must also stay absent. This catches an update that splits a line or changes which
        // section a line belongs to.
        for (const auto& [section, key] :
             {std::pair{"Code", "B"}, std::pair{"Next", "A"}, std::pair{"Next", "B"}}) {
            EXPECT_EQ(FindProfileValue(*after, section, key),
                      FindProfileValue(before, section, key))
                << section << "/" << key << " in " << testing::PrintToString(before);
        }
    }
}

struct UpdateCase {
    std::string name;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

TEST(UpdateProfileText, ChangesOnlyTheEntry) {
    // Texts are compared byte for byte. A semicolon after a value is part of that value, so
    // replacing "old  ; x" drops it all. An appended entry goes right after the last entry, which
    // leaves "; about Next" beside its own section. A new section gets one blank line before it,
    // and an existing blank line is not doubled. Each CR or LF in a name or value becomes one
    // blank: "A\r\nB" turns into "A  B".
    const std::vector<UpdateCase> cases = {
        {"new file", "", "Code", "A", "1", "[Code]\nA=1\n"},
        {"replace in place", "[Code]\nA=1\nB=2\n", "Code", "A", "9", "[Code]\nA=9\nB=2\n"},
        {"replace keeps spelling and blanks", "[code]\n  a = old  ; x\n", "Code", "A", "new",
         "[code]\n  a = new\n"},
        {"replace first duplicate", "[Code]\nA=1\nA=2\n", "Code", "A", "9", "[Code]\nA=9\nA=2\n"},
        {"replace without final line end", "[Code]\nA=1", "Code", "A", "9", "[Code]\nA=9"},
        {"append after last entry", "[Code]\nA=1\n\n; about Next\n[Next]\nX=1\n", "Code", "B", "2",
         "[Code]\nA=1\nB=2\n\n; about Next\n[Next]\nX=1\n"},
        {"append to empty section", "[Code]\n[Next]\n", "Code", "B", "2", "[Code]\nB=2\n[Next]\n"},
        {"append without final line end", "[Code]\nA=1", "Code", "B", "2", "[Code]\nA=1\nB=2\n"},
        {"append after a lone cr at the end", "[Code]\r\nA=1\r", "Code", "B", "2",
         "[Code]\r\nA=1\r\r\nB=2\r\n"},
        {"append beside a line without equals", "[Code]\nA\n", "Code", "A", "1",
         "[Code]\nA\nA=1\n"},
        {"append to first duplicate section", "[Code]\nA=1\n[Code]\nB=2\n", "Code", "B", "3",
         "[Code]\nA=1\nB=3\n[Code]\nB=2\n"},
        {"new section at end", "[Next]\nX=1\n", "Code", "A", "1", "[Next]\nX=1\n\n[Code]\nA=1\n"},
        {"new section after blank line", "[Next]\nX=1\n\n", "Code", "A", "1",
         "[Next]\nX=1\n\n[Code]\nA=1\n"},
        {"new section without final line end", "[Next]\nX=1", "Code", "A", "1",
         "[Next]\nX=1\n\n[Code]\nA=1\n"},
        {"key before any section stays", "A=1\n", "Code", "A", "2", "A=1\n\n[Code]\nA=2\n"},
        {"crlf file", "[Code]\r\nA=1\r\n", "Code", "B", "2", "[Code]\r\nA=1\r\nB=2\r\n"},
        {"crlf new section", "[Next]\r\nX=1\r\n", "Code", "A", "1",
         "[Next]\r\nX=1\r\n\r\n[Code]\r\nA=1\r\n"},
        {"crlf replace", "[Code]\r\nA=1\r\n", "Code", "A", "2", "[Code]\r\nA=2\r\n"},
        {"byte-order mark kept", kBom + "[Code]\nA=1\n", "Code", "A", "2", kBom + "[Code]\nA=2\n"},
        {"only a byte-order mark", kBom, "Code", "A", "1", kBom + "[Code]\nA=1\n"},
        {"line breaks become blanks", "", "Co\nde", "A\r\nB", "x\ny\r", "[Co de]\nA  B=x y \n"},
        {"blanks around names dropped", "", " Code ", " A ", "1", "[Code]\nA=1\n"},
    };
    for (const UpdateCase& c : cases) {
        const std::optional<std::string> after =
            UpdateProfileText(c.before, c.section, c.key, c.value);
        // Must be fatal, since the next line dereferences the result.
        ASSERT_TRUE(after.has_value()) << c.name;
        EXPECT_EQ(*after, c.after) << c.name;
    }
}

TEST(UpdateProfileText, RefusesEntriesThatCouldNotBeReadBack) {
    // Each of these would read back as something else. Key "A=B" with value "v" would give key A
    // and value "B=v", ";A" would be a comment and "[A]" a section header. A name of blanks alone
    // is empty once trimmed.
    const struct {
        std::string section, key;
    } cases[] = {{"", "A"},       {"Code", ""},    {" ", "A"},
                 {"Code", "A=B"}, {"Code", "[A]"}, {"Code", ";A"}};
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateProfileText("[Code]\nA=1\n", c.section, c.key, "v"), std::nullopt)
            << "section '" << c.section << "', key '" << c.key << "'";
    }
}

TEST(UpdateProfileText, WrittenValuesReadBack) {
    std::string text = "; settings\r\n[Next]\r\nX=1\r\n";
    // The writes build on each other: the third, spelled in lower case, must replace the first,
    // which is why A ends as "3". The empty value for B must be found as empty, not reported as
    // missing.
    const struct {
        std::string section, key, value;
    } writes[] = {
        {"Code", "A", "1"}, {"Next", "Y", "two words"}, {"code", "a", "3"}, {"Code", "B", ""}};
    for (const auto& w : writes) {
        // `value()` throws if the update refuses the entry, which fails the test at that write.
        text = UpdateProfileText(text, w.section, w.key, w.value).value();
        EXPECT_EQ(FindProfileValue(text, w.section, w.key), w.value) << w.key;
    }
    EXPECT_EQ(FindProfileValue(text, "Code", "A"), "3");
    EXPECT_EQ(FindProfileValue(text, "Next", "X"), "1");
}

} // namespace
