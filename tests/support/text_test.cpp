/*
 * Checks the text helpers with tables of inputs and expected results. The cutting functions take
 * the text by reference, return one piece and leave the rest in it, so Walk can call any of them
 * repeatedly until nothing is left. Separate tests call NextLine and NextToken step by step to pin
 * down the rest after each cut, which a walk does not show.
 */
#include "support/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using support::FirstPosition;
using support::NextLine;
using support::NextToken;
using support::NextWord;
using support::ReplaceAll;

struct ReplaceCase {
    std::string text;
    std::string search;
    std::string replacement;
    std::string expected;
};

// With "aa" searched in "aaa", the match at the start becomes "b" and the single "a" left over is
// copied, giving "ba". Three quotes, each doubled, give six.
TEST(ReplaceAll, ReplacesEveryOccurrenceOnce) {
    const std::vector<ReplaceCase> cases = {
        {"no placeholder here", "%n", "Orders", "no placeholder here"},
        {"Could not create table '%n'", "%n", "Orders", "Could not create table 'Orders'"},
        {"%n and %n", "%n", "T", "T and T"},
        {"\"\"\"", "\"", "\"\"", "\"\"\"\"\"\""},
        {"a\"b", "\"", "\"\"", "a\"\"b"},
        {"xx", "x", "yx", "yxyx"}, // resumes behind the replacement, not inside it
        {"aaa", "aa", "b", "ba"},  // occurrences do not overlap
        {"a-b-c", "-", "", "abc"}, // empty replacement deletes
        {"ab", "ab", "", ""},
        {"", "x", "y", ""},
        {"text", "", "y", "text"},    // empty search terminates and changes nothing
        {"%N %n", "%n", "T", "%N T"}, // case-sensitive
    };
    for (const ReplaceCase& c : cases) {
        EXPECT_EQ(ReplaceAll(c.text, c.search, c.replacement), c.expected)
            << "text '" << c.text << "', search '" << c.search << "'";
    }
}

// Cuts pieces off text until the rest is empty; fails the test if that never happens.
std::vector<std::string> Walk(std::string text,
                              const std::function<std::string(std::string&)>& cut) {
    std::vector<std::string> pieces;
    while (!text.empty()) {
        // Stops a cutter that consumes nothing, which would otherwise loop forever and grow the
        // list.
        if (pieces.size() > 100) {
            ADD_FAILURE() << "the walk does not end; rest '" << text << "'";
            break;
        }
        // Taken before the call because cut shortens text itself. The check below is an EXPECT
        // since gtest's ASSERT macros cannot be used in a function that returns a value.
        const std::size_t before = text.size();
        pieces.push_back(cut(text));
        EXPECT_LT(text.size(), before) << "a cut consumed nothing";
    }
    return pieces;
}

struct WalkCase {
    std::string text;
    std::vector<std::string> pieces;
};

// A break at the very end adds no empty last piece, because Walk stops once the rest is empty;
// "\r\n" alone is therefore one empty line, not two.
TEST(NextLine, SplitsOnlyAtCarriageReturnLineFeed) {
    const std::vector<WalkCase> cases = {
        {"first\r\nsecond\r\n", {"first", "second"}},
        {"first\r\nsecond", {"first", "second"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"lone\rcr and lone\nlf", {"lone\rcr and lone\nlf"}},
        {"a\n\r\nb", {"a\n", "b"}},
    };
    for (const WalkCase& c : cases) {
        EXPECT_EQ(Walk(c.text, NextLine), c.pieces) << "text '" << c.text << "'";
    }
}

// Walk never calls its cutter on empty text, so this case needs a direct call.
TEST(NextLine, EmptyTextGivesEmptyLineAndRest) {
    std::string text;
    EXPECT_EQ(NextLine(text), "");
    EXPECT_EQ(text, "");
}

TEST(NextLine, LeavesTheRestAfterTheBreak) {
    std::string text = "first\r\nsecond\r\n";
    EXPECT_EQ(NextLine(text), "first");
    EXPECT_EQ(text, "second\r\n");
    EXPECT_EQ(NextLine(text), "second");
    EXPECT_EQ(text, "");
    // Spent text gives the same "" as a blank line, so a caller must look at the rest to tell them
    // apart.
    EXPECT_EQ(NextLine(text), "");
}

// Each call cuts at one separator only: the first on "OPEN=A=B" takes "OPEN" and leaves "A=B". A
// longer separator must match whole, so the single colon in "a::b:c" does not split.
TEST(NextToken, SplitsAtTheFirstSeparator) {
    const struct {
        std::string text;
        std::string separator;
        std::vector<std::string> pieces;
    } cases[] = {
        {"+A;-B", ";", {"+A", "-B"}},
        {"OPEN=X", "=", {"OPEN", "X"}},
        {"OPEN=A=B", "=", {"OPEN", "A", "B"}},
        {";A", ";", {"", "A"}},
        {"A;", ";", {"A"}},
        {"a::b:c", "::", {"a", "b:c"}},
        {"plain", ";", {"plain"}},
        {"plain", "", {"plain"}}, // an empty separator takes the whole text
    };
    for (const auto& c : cases) {
        // The lambda supplies the separator, since Walk passes its cutter nothing but the text.
        EXPECT_EQ(Walk(c.text, [&](std::string& t) { return NextToken(t, c.separator); }), c.pieces)
            << "text '" << c.text << "', separator '" << c.separator << "'";
    }
}

TEST(NextToken, LeavesTheRestAfterTheSeparator) {
    std::string text = "+A;-B";
    EXPECT_EQ(NextToken(text, ";"), "+A");
    EXPECT_EQ(text, "-B");
    EXPECT_EQ(NextToken(text, ";"), "-B");
    EXPECT_EQ(text, "");
}

// A space, a hyphen or a line feed ends a word and stays with it, while a tab does not. Nothing is
// dropped, so joining the pieces restores the text, and in "  x" each leading space is a word of
// its own.
TEST(NextWord, KeepsTheDelimiterAtTheEndOfTheWord) {
    const std::vector<WalkCase> cases = {
        {"OPEN=A.MDB /X", {"OPEN=A.MDB ", "/X"}},
        {"re-open now", {"re-", "open ", "now"}},
        {"a\nb c", {"a\n", "b ", "c"}},
        {"a b\nc", {"a ", "b\n", "c"}},
        {"  x", {" ", " ", "x"}},
        {"-", {"-"}},
        {"word", {"word"}},
        {"tab\tstays", {"tab\tstays"}},
    };
    for (const WalkCase& c : cases) {
        EXPECT_EQ(Walk(c.text, NextWord), c.pieces) << "text '" << c.text << "'";
    }
}

// Zero stands for not found, so it loses to any real position: 0 and 3 give 3, where a plain
// minimum would give 0. Only two zeros give zero.
TEST(FirstPosition, GivesTheSmallerFoundPosition) {
    const struct {
        std::size_t a, b, expected;
    } cases[] = {
        {0, 0, 0}, {0, 3, 3}, {3, 0, 3}, {2, 5, 2}, {5, 2, 2}, {4, 4, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstPosition(c.a, c.b), c.expected) << c.a << ", " << c.b;
    }
}

} // namespace
