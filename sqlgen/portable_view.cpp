/*
 * Decides from a stored query's type and text whether it could serve as a SQL Server view.
 * Tokenize first cuts the SQL into tokens, so that quoted text and bracketed names are not
 * mistaken for keywords; SqlServerViewProblem then walks them and returns the first reason it
 * meets. It compares words and their next token and does not parse the grammar, so an empty result
 * means only that none of these checks matched.
 */
#include "sqlgen/portable_view.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace sqlgen {

namespace {

// Query types as the stored rows give them.
constexpr int kSelectQuery = 1;
constexpr int kUnionQuery = 9;

enum class Kind { Word, Text, DoubleQuoted, Bracketed, Date, Symbol };

// The text leaves out the enclosing delimiters, but a doubled quote inside stays doubled. Digits
// form a Word too.
struct Token {
    Kind kind;
    std::string text; // words in upper case
};

bool IsWordChar(char c) {
    // Bytes from 0x80 up count, so a UTF-8 name is not cut apart, and so does $, which keeps LEFT$
    // one word for the later check of its ending. The cast is needed because isalnum is undefined
    // for negative char values.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Splits Access SQL into tokens; false when a quote or bracket is left open.
bool Tokenize(std::string_view sql, std::vector<Token>& tokens) {
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '\'' || c == '"' || c == '[' || c == '#') {
            const char closing = c == '[' ? ']' : c;
            std::size_t end = i + 1;
            for (;;) {
                end = sql.find(closing, end);
                if (end == std::string_view::npos) {
                    return false;
                }
                // A doubled quote belongs to the text: in 'a''b' the quote at index 2 is followed
                // by another, so the search resumes at 4 and ends at 5. Brackets and # close at
                // their first match.
                if (c != '[' && c != '#' && end + 1 < sql.size() && sql[end + 1] == c) {
                    end += 2;
                    continue;
                }
                break;
            }
            const Kind kind = c == '\''  ? Kind::Text
                              : c == '"' ? Kind::DoubleQuoted
                              : c == '[' ? Kind::Bracketed
                                         : Kind::Date;
            tokens.push_back({kind, std::string(sql.substr(i + 1, end - i - 1))});
            i = end + 1;
            continue;
        }
        if (IsWordChar(c)) {
            std::size_t end = i;
            while (end < sql.size() && IsWordChar(sql[end])) {
                ++end;
            }
            std::string word(sql.substr(i, end - i));
            for (char& w : word) {
                w = static_cast<char>(std::toupper(static_cast<unsigned char>(w)));
            }
            tokens.push_back({Kind::Word, std::move(word)});
            i = end;
            continue;
        }
        tokens.push_back({Kind::Symbol, std::string(1, c)});
        ++i;
    }
    return true;
}

// Words that only Access's SQL knows.
constexpr std::array<std::string_view, 5> kAccessWords = {"DISTINCTROW", "PARAMETERS", "TRANSFORM",
                                                          "PIVOT", "OWNERACCESS"};

// Access functions that SQL Server lacks or spells with another meaning.
constexpr std::array<std::string_view, 40> kAccessFunctions = {
    "IIF",   "NZ",      "FORMAT",  "CSTR",   "CLNG",      "CINT",      "CDBL",    "CDATE",
    "CBOOL", "CCUR",    "CSNG",    "CVAR",   "VAL",       "UCASE",     "LCASE",   "INSTR",
    "MID",   "DLOOKUP", "DSUM",    "DCOUNT", "DAVG",      "DMAX",      "DMIN",    "DFIRST",
    "DLAST", "SWITCH",  "STRCONV", "INT",    "FIX",       "SGN",       "WEEKDAY", "NOW",
    "DATE",  "TIME",    "FIRST",   "LAST",   "DATEVALUE", "TIMEVALUE", "ISNULL",  "STDEV"};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::string AccessOnly(std::string_view what) {
    return "its SQL uses Access-only syntax (" + std::string(what) + ")";
}

} // namespace

// The SELECT check comes last, so that a query starting with TRANSFORM is reported as Access-only
// syntax and not merely as no SELECT statement.
std::optional<std::string> SqlServerViewProblem(const jet::QueryDef& query) {
    if (query.type != kSelectQuery && query.type != kUnionQuery) {
        return "it is not a select query";
    }
    std::vector<Token> tokens;
    if (!Tokenize(query.sql, tokens)) {
        return std::string("its SQL leaves a quote or bracket open");
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        const bool last = i + 1 == tokens.size();
        switch (token.kind) {
        case Kind::Date:
            return AccessOnly("a #date# literal");
        case Kind::DoubleQuoted:
            return AccessOnly("text in double quotes");
        case Kind::Text:
        // What stands inside is data or a name, so 'a & b' and [Date] pass.
        case Kind::Bracketed:
            break;
        case Kind::Symbol:
            // A semicolon is accepted only as the last token: SELECT 1; passes, SELECT 1; SELECT 2
            // does not.
            if (token.text == ";" && !last) {
                return std::string("its SQL holds more than one statement");
            }
            if (token.text == "&" || token.text == "!") {
                return AccessOnly("\"" + token.text + "\"");
            }
            break;
        case Kind::Word:
            if (Contains(kAccessWords, token.text)) {
                return AccessOnly(token.text);
            }
            if (token.text.ends_with('$')) {
                return AccessOnly(token.text);
            }
            // These names count only with a parenthesis right after them, so a column called Date
            // passes while Date() is reported as DATE(). Testing last first keeps i + 1 inside the
            // vector.
            if (!last && tokens[i + 1].kind == Kind::Symbol && tokens[i + 1].text == "(" &&
                Contains(kAccessFunctions, token.text)) {
                return AccessOnly(token.text + "()");
            }
            // Only a literal directly after LIKE is examined. SQL Server's wildcards are % and _,
            // so it would match * and ? literally.
            if (token.text == "LIKE" && !last && tokens[i + 1].kind == Kind::Text &&
                tokens[i + 1].text.find_first_of("*?") != std::string::npos) {
                return AccessOnly("a LIKE pattern with * or ?");
            }
            // Access nests every join after the first in parentheses; such a FROM clause is
            // not carried over.
            if (token.text == "FROM" && !last && tokens[i + 1].kind == Kind::Symbol &&
                tokens[i + 1].text == "(") {
                return AccessOnly("joins nested in parentheses");
            }
            // SQL Server has no such constants and would take the bare words for column names.
            if (token.text == "TRUE" || token.text == "FALSE" || token.text == "YES" ||
                token.text == "NO") {
                return AccessOnly(token.text);
            }
            break;
        }
    }
    // The empty test must precede front(): blank SQL produces no tokens and is reported here as
    // well.
    if (tokens.empty() || tokens.front().kind != Kind::Word || tokens.front().text != "SELECT") {
        return std::string("its SQL is not a SELECT statement");
    }
    return std::nullopt;
}

} // namespace sqlgen
