/*
 * Pins down how the text of a field's default value is judged and then respelled for a target
 * database. DefaultExpressionProblem gives a reason when the text is more or less than one
 * self-contained expression. TranslateDefault passes such a reason on, or else yields the
 * dialect's spelling or a reason of its own when there is no certain equivalent. Reasons are
 * compared as whole strings, so a change of wording has to be made here too.
 */
#include "sqlgen/default_expression.h"

#include <gtest/gtest.h>

namespace sqlgen {
namespace {

TEST(DefaultExpressionProblem, AcceptsOneExpressionAndNamesWhatWouldEndOrExtendTheStatement) {
    struct Case {
        std::string value;
        std::string reason; // empty: one expression
    };
    // Quotes of both kinds, brackets and # marks each enclose text in which separators and comment
    // signs do not count. A doubled quote stays inside: in "a"";" the pair is one quote character,
    // so the semicolon is still quoted, while "a"" has no closing quote left. Parentheses are
    // followed in order and not just counted, so "0) DROP TABLE T (" fails although it has one of
    // each. NOT is fine as an operator, as in "Is Not Null" or "Not In", but NOT NULL straight
    // after a value is a column clause.
    const Case cases[] = {
        {"", ""},
        {"0", ""},
        {"-1", ""},
        {"\"x\"", ""},
        {"=Date()", ""},
        {"(1+2)*3", ""},
        {"\"a;b\"", ""},
        {"'it''s; ok'", ""},
        {"\"a\"\";\"", ""},
        {"[a;b]", ""},
        {"\"two\r\nlines\"", ""},
        {"\"--\" & \"/*\"", ""},
        {"Now()", ""},
        {"=No", ""},
        {"Null", ""},
        {"#1/1/2000#", ""},
        {"1.5E+3", ""},
        {".5", ""},
        {"Format(Date(),\"yyyy\") & \"-\" & Left$([Code], 2)", ""},
        {"DateAdd(\"d\", -1, Date())", ""},
        {"3 Between 1 And 5", ""},
        {"4 Not In (1, 2, 3)", ""},
        {"[x] Is Not Null", ""},
        {"\"ab\" Like \"a*\"", ""},
        {"Not True", ""},
        {"[Forms]![F]![C].Value", ""},
        {"0;", "it holds a \";\" outside quoted text"},
        {"\"x\"; DROP TABLE T", "it holds a \";\" outside quoted text"},
        {"'a';'b'", "it holds a \";\" outside quoted text"},
        {"0\r\nDROP TABLE T", "it holds a line break outside quoted text"},
        {"0\n", "it holds a line break outside quoted text"},
        {"0\r", "it holds a line break outside quoted text"},
        {"0 -- rest", "it starts a comment outside quoted text"},
        {"0 /* rest", "it starts a comment outside quoted text"},
        {"0) DROP TABLE T (", "it closes a parenthesis that it did not open"},
        {"(0))", "it closes a parenthesis that it did not open"},
        {"\"x", "its quoted text is not closed"},
        {"'it''s", "its quoted text is not closed"},
        {"[x", "its quoted text is not closed"},
        {"#1/1/2000", "its quoted text is not closed"},
        {"(1", "its parentheses do not balance"},
        {"f((1)", "its parentheses do not balance"},
        {"1, [X] Memo", "it holds a \",\" outside parentheses"},
        {"0 PRIMARY KEY", "it goes on with a column clause (PRIMARY)"},
        {"\"x\" NOT NULL", "it goes on with a column clause (NOT NULL)"},
        {"1 CONSTRAINT c REFERENCES T (x)", "it goes on with a column clause (CONSTRAINT)"},
        {"1 unique", "it goes on with a column clause (UNIQUE)"},
        {"0 check (1=1)", "it goes on with a column clause (CHECK)"},
        {"'a' COLLATE Latin1_General_CI_AS", "it goes on with a column clause (COLLATE)"},
        {"0 DEFAULT 1", "it goes on with a column clause (DEFAULT)"},
        {"0 With Values", "it goes on with a column clause (WITH)"},
        {"0 Identity", "it goes on with a column clause (IDENTITY)"},
        {"0 Key", "it goes on with a column clause (KEY)"},
        {"0 @x", "it holds the character \"@\" outside quoted text"},
        {"1 2", "it is not one expression"},
        {"\"x\" [Memo]", "it is not one expression"},
        {"1 +", "it is not one expression"},
        {"=", "it is not one expression"},
        {"()", "it is not one expression"},
        {"f(1,)", "it is not one expression"},
        {"1 Not 2", "it is not one expression"},
        {"\"\"", ""},
        {"''", ""},
        {"0012", ""},
        {"\"a\"\"", "its quoted text is not closed"},
        {"'x'\"", "its quoted text is not closed"},
        {"\"x\" \"y\"", "it is not one expression"},
        {"12'", "its quoted text is not closed"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> reason = DefaultExpressionProblem(c.value);
        // No reason and an empty reason compare as equal here, so the empty entries in the table
        // stand for accepted text.
        EXPECT_EQ(reason.value_or(""), c.reason) << c.value;
    }
}

TEST(TranslateDefault, SpellsTheDefaultsOfCertainMeaningForSqlServerAndLeavesOutTheRest) {
    // The text and the reason are checked separately because an empty default gives neither: there
    // is nothing to translate and nothing to report.
    struct Case {
        std::string value;
        std::optional<std::string> text;
        std::string reason;
    };
    const std::string noEquivalent = "SQL Server has no certain equivalent of it";
    // Literals are unquoted and quoted again: "it's ""q""" holds it's "q", which becomes 'it''s
    // "q"'. Only text with characters outside ASCII gets the N prefix. Yes becomes 1, though
    // Access stores it as -1. Nothing is calculated, so 1+1 is left out, and (1)+(2) shows that
    // the first and last parentheses are not stripped unless they belong together.
    const Case cases[] = {
        {"", std::nullopt, ""},
        {"0", "0", ""},
        {"=0", "0", ""},
        {"-1", "-1", ""},
        {"+2.5", "2.5", ""},
        {"(0)", "0", ""},
        {"=No", "0", ""},
        {"False", "0", ""},
        {"off", "0", ""},
        {"Yes", "1", ""},
        {"=True", "1", ""},
        {"Null", "NULL", ""},
        {"Now()", "GETDATE()", ""},
        {" =Now() ", "GETDATE()", ""},
        {"=Date()", "CAST(GETDATE() AS date)", ""},
        {"date ( )", "CAST(GETDATE() AS date)", ""},
        {"\"x\"", "'x'", ""},
        {"\"it's \"\"q\"\"\"", "'it''s \"q\"'", ""},
        {"'a''b'", "'a''b'", ""},
        {"=\"\"", "''", ""},
        {"\"Köln\"", "N'Köln'", ""},
        {"GenGUID()", "NEWID()", ""},
        {"Time()", std::nullopt, noEquivalent},
        {"Date(1)", std::nullopt, noEquivalent},
        {"[X]", std::nullopt, noEquivalent},
        {"1+1", std::nullopt, noEquivalent},
        {"(1)+(2)", std::nullopt, noEquivalent},
        {"-\"x\"", std::nullopt, noEquivalent},
        {"#1/1/2000#", std::nullopt, noEquivalent},
        {"\"x\" NOT NULL", std::nullopt, "it goes on with a column clause (NOT NULL)"},
        {"0;", std::nullopt, "it holds a \";\" outside quoted text"},
    };
    for (const Case& c : cases) {
        const DefaultTranslation translation = TranslateDefault(c.value, kSqlServerDefaults);
        EXPECT_EQ(translation.text, c.text) << c.value;
        EXPECT_EQ(translation.reason, c.reason) << c.value;
    }
}

TEST(TranslateDefault, TakesTheSpellingsOfAnotherDialect) {
    // Filled by position: the name used in messages, the words for true and false, the quote
    // character, the prefix for text outside ASCII, and the functions. Function names are keyed in
    // lower case, yet "Now()" is found, so the lookup ignores case. A function missing from the
    // map, such as Time, gives the reason that starts with the dialect's name.
    const DefaultSpellings spellings{
        "PostgreSQL", "TRUE", "FALSE",
        '\'',         "",     {{"now", "CURRENT_TIMESTAMP"}, {"date", "CURRENT_DATE"}}};
    EXPECT_EQ(TranslateDefault("=Yes", spellings).text, "TRUE");
    EXPECT_EQ(TranslateDefault("No", spellings).text, "FALSE");
    EXPECT_EQ(TranslateDefault("Now()", spellings).text, "CURRENT_TIMESTAMP");
    EXPECT_EQ(TranslateDefault("\"Köln\"", spellings).text, "'Köln'");
    EXPECT_EQ(TranslateDefault("Time()", spellings).reason,
              "PostgreSQL has no certain equivalent of it");
}

} // namespace
} // namespace sqlgen
