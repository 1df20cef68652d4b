// Stored default values of Access fields as they may stand after DEFAULT in a column line.
//
// A stored default is copied into a statement only when it is one expression: literals,
// names, calls, operators and balanced parentheses, nothing that would end the statement or
// go on with a clause of its own. A dialect other than MS Access gets the default in its own
// spelling, and only where the meaning is certain:
//
//     const sqlgen::DefaultTranslation sqlServer =
//         sqlgen::TranslateDefault(field.defaultValue, sqlgen::kSqlServerDefaults);
//     if (sqlServer.text) line += " DEFAULT " + *sqlServer.text;
//     else notes.push_back("... was left out: " + sqlServer.reason + ".");
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sqlgen {

// Why the stored default is not one expression that can stand after DEFAULT; empty when it
// is. An optional leading "=" (Access's own form) is accepted. The reason is a clause such as
// `it holds a ";" outside quoted text`, to be put after "was left out: ".
std::optional<std::string> DefaultExpressionProblem(std::string_view defaultValue);

// How a dialect spells the Access defaults whose meaning is certain.
struct DefaultSpellings {
    // For the note: "SQL Server has no certain equivalent".
    std::string_view dialectName;
    // Yes, True and On; No, False and Off.
    std::string_view trueValue;
    std::string_view falseValue;
    // The quote of text literals; a quote inside the text is doubled.
    char textQuote = '\'';
    // Put before a text literal that holds characters outside ASCII ("N" in SQL Server).
    std::string_view unicodeTextPrefix;
    // Calls without arguments, by Access's function name in lower case ("now", "date").
    std::vector<std::pair<std::string_view, std::string_view>> calls;
};

// SQL Server: 1 and 0, GETDATE(), CAST(GETDATE() AS date), NEWID(), 'text' and N'text'.
extern const DefaultSpellings kSqlServerDefaults;

struct DefaultTranslation {
    // The default in the dialect's spelling; empty when it is left out.
    std::optional<std::string> text;
    // Why it was left out, when it was.
    std::string reason;
};

// The stored default in the dialect's spelling: a number (with its sign), a text in double or
// single quotes, Null, a Yes/No word or a call of `calls`, with or without a leading "=" and
// surrounding parentheses. Anything else, and anything DefaultExpressionProblem refuses, is
// left out with the reason.
DefaultTranslation TranslateDefault(std::string_view defaultValue,
                                    const DefaultSpellings& spellings);

} // namespace sqlgen
