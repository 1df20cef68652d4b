/*
 * Maps a field's type, default value and validation rule to PostgreSQL, MySQL or SQLite. The type
 * comes from a fixed choice per type code. A default is first respelled by the shared expression
 * translator and then accepted only if the result suits the column's type, while a rule is split
 * into tokens and matched against a few known shapes. Whatever does not fit gives no text but a
 * reason, so that a doubtful translation is never passed on as SQL.
 */
#include "sqlgen/target_column.h"

#include "sqlgen/default_expression.h"

#include <cctype>
#include <vector>

namespace sqlgen {

namespace {

using D = TargetDialect;

// The three spellings are taken in the order PostgreSQL, MySQL, SQLite; swapping two arguments
// still compiles. The empty string is reached only by a value outside the enumeration.
std::string Pick(TargetDialect dialect, std::string_view postgres, std::string_view mysql,
                 std::string_view sqlite) {
    switch (dialect) {
    case D::PostgreSql:
        return std::string(postgres);
    case D::MySql:
        return std::string(mysql);
    case D::Sqlite:
        return std::string(sqlite);
    }
    return {};
}

std::string Sized(std::string_view name, int32_t size) {
    return std::string(name) + "(" + std::to_string(size) + ")";
}

// Boolean is absent on purpose of the callers' logic: its defaults have a branch of their own, and
// a comparison rule on it is refused.
bool IsNumeric(int16_t type) {
    switch (type) {
    case jet::kByte:
    case jet::kInteger:
    case jet::kLong:
    case jet::kCurrency:
    case jet::kSingle:
    case jet::kDouble:
    case jet::kBigInt:
    case jet::kDecimal:
        return true;
    default:
        return false;
    }
}

bool IsText(int16_t type) {
    return type == jet::kText || type == jet::kMemo;
}

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    // For text of blanks alone, substr would get npos as its start and throw.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
    // behaviour is undefined.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// A decimal number with an optional sign, fraction and exponent, and nothing else.
bool IsNumber(std::string_view text) {
    size_t i = 0;
    // Moves i past a run of digits and gives the length of the run, so a result of 0 means that no
    // digit stood there.
    auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Digits on both sides of the point are counted together, so "5.", ".5" and "-2.50" pass while
    // "." and "-" fail.
    size_t count = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        count += digits();
    }
    if (count == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        // An exponent mark needs at least one digit after it: "1e5" passes, "1e" and "1e+" do not.
        if (digits() == 0)
            return false;
    }
    return i == text.size();
}

// The content of "..." (with "" inside for one quote) or '...'; nullopt when the text is
// not exactly one such literal.
std::optional<std::string> QuotedContent(std::string_view text) {
    if (text.size() < 2 || (text.front() != '"' && text.front() != '\''))
        return std::nullopt;
    const char quote = text.front();
    std::string content;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] != quote) {
            content += text[i];
            continue;
        }
        // A quote at the very end closes the literal. One before the end must be doubled: "a""b"
        // gives a"b, while "a" & "b" is refused at the blank after its second quote.
        if (i + 1 == text.size())
            return content;
        if (text[i + 1] != quote)
            return std::nullopt;
        content += quote;
        ++i;
    }
    // The text ran out without a closing quote.
    return std::nullopt;
}

size_t Characters(std::string_view utf8) {
    size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

std::string Uncertain(TargetDialect dialect) {
    return "its meaning in " + std::string(TargetDialectTitle(dialect)) + " is not certain";
}

} // namespace

// Gives nullopt for a type code with no counterpart here, which the caller must handle before
// writing a column line.
std::optional<std::string> TargetColumnType(const jet::Field& field, TargetDialect dialect) {
    const int32_t size = field.size;
    switch (field.type) {
    case jet::kBoolean:
        return Pick(dialect, "boolean", "TINYINT(1)", "BOOLEAN");
    // A byte holds 0 to 255. PostgreSQL has no unsigned type, so the next wider one is used, and
    // MySQL's signed TINYINT would stop at 127.
    case jet::kByte:
        return Pick(dialect, "smallint", "TINYINT UNSIGNED", "TINYINT");
    case jet::kInteger:
        return Pick(dialect, "smallint", "SMALLINT", "SMALLINT");
    case jet::kLong:
        return Pick(dialect, "integer", "INT", "INTEGER");
    case jet::kCurrency:
        return Pick(dialect, "numeric(19,4)", "DECIMAL(19,4)", "DECIMAL(19,4)");
    case jet::kSingle:
        return Pick(dialect, "real", "FLOAT", "REAL");
    case jet::kDouble:
        return Pick(dialect, "double precision", "DOUBLE", "DOUBLE");
    case jet::kDate:
        return Pick(dialect, "timestamp", "DATETIME", "DATETIME");
    case jet::kDateTimeExtended:
        return Pick(dialect, "timestamp(6)", "DATETIME(6)", "DATETIME");
    case jet::kBinary:
        // VARBINARY needs a length in MySQL, so a field without a size gets 255.
        return Pick(dialect, "bytea", Sized("VARBINARY", size > 0 ? size : 255), "BLOB");
    case jet::kText:
        // A text field without a size gets the unlimited text type, the same as a memo.
        return size > 0 ? Pick(dialect, Sized("varchar", size), Sized("VARCHAR", size),
                               Sized("VARCHAR", size))
                        : Pick(dialect, "text", "LONGTEXT", "TEXT");
    case jet::kLongBinary:
        return Pick(dialect, "bytea", "LONGBLOB", "BLOB");
    case jet::kMemo:
        return Pick(dialect, "text", "LONGTEXT", "TEXT");
    // 38 characters hold a GUID in text form with its braces: 32 digits, 4 hyphens and 2 braces.
    case jet::kGuid:
        return Pick(dialect, "uuid", "CHAR(38)", "CHAR(38)");
    case jet::kBigInt:
        return Pick(dialect, "bigint", "BIGINT", "BIGINT");
    case jet::kDecimal:
        // Precision 18 and scale 2 give "numeric(18,2)" in PostgreSQL.
        if (field.precision > 0) {
            const std::string digits =
                "(" + std::to_string(field.precision) + "," + std::to_string(field.scale) + ")";
            return Pick(dialect, "numeric" + digits, "DECIMAL" + digits, "DECIMAL" + digits);
        }
        // Without a precision, a type that holds every Access decimal (at most 28 digits,
        // scale at most 28) loses nothing.
        return Pick(dialect, "numeric", "DECIMAL(65,30)", "DECIMAL");
    default:
        return std::nullopt;
    }
}

namespace {

// The tables are built once and live until the program ends, so the reference stays valid. Keys of
// the call lists are lower case and are the names TranslateDefault asks IsCall for. Only
// PostgreSQL lists genguid, so in the other two dialects no GUID call passes that test.
const DefaultSpellings& Spellings(TargetDialect dialect) {
    static const DefaultSpellings postgres{
        "PostgreSQL",
        "true",
        "false",
        '\'',
        "",
        {{"now", "LOCALTIMESTAMP"}, {"date", "CURRENT_DATE"}, {"genguid", "gen_random_uuid()"}}};
    // MySQL takes CURRENT_TIMESTAMP bare as a default, but other expressions only in parentheses,
    // hence "(CURRENT_DATE)".
    static const DefaultSpellings mysql{"MySQL/MariaDB",
                                        "TRUE",
                                        "FALSE",
                                        '\'',
                                        "",
                                        {{"now", "CURRENT_TIMESTAMP"}, {"date", "(CURRENT_DATE)"}}};
    // SQLite's CURRENT_TIMESTAMP is in UTC; Access's Now() is local time.
    static const DefaultSpellings sqlite{
        "SQLite",
        "1",
        "0",
        '\'',
        "",
        {{"now", "(datetime('now','localtime'))"}, {"date", "(date('now','localtime'))"}}};
    switch (dialect) {
    case D::PostgreSql:
        return postgres;
    case D::MySql:
        return mysql;
    case D::Sqlite:
        break;
    }
    return sqlite;
}

// Compares the already translated spelling, not the Access one: in MySQL "CURRENT_TIMESTAMP"
// matches under "now" but not under "date".
bool IsCall(std::string_view spelled, const DefaultSpellings& spellings, std::string_view name) {
    for (const auto& [access, target] : spellings.calls)
        if (access == name && target == spelled)
            return true;
    return false;
}

} // namespace

Translation TranslateDefault(const jet::Field& field, TargetDialect dialect) {
    const DefaultSpellings& spellings = Spellings(dialect);
    // Calls the overload that works on the expression alone and knows nothing of the column; its
    // reason is passed on when it gives no text.
    const DefaultTranslation spelled = TranslateDefault(field.defaultValue, spellings);
    if (!spelled.text)
        return {std::nullopt, spelled.reason};
    const std::string& text = *spelled.text;
    // NULL suits every column type, so it passes before the type is looked at.
    if (text == "NULL")
        return {text, {}};
    // The spelling stands only where it suits the column's type.
    const bool number = IsNumber(text);
    if (field.type == jet::kBoolean) {
        if (text == spellings.trueValue || text == spellings.falseValue)
            return {text, {}};
        // Access stores True as -1 and False as 0. A default of -1 becomes "true" in PostgreSQL
        // and "1" in SQLite. Another number passes only if it is already the dialect's own
        // spelling.
        if (text == "-1" || text == "0")
            return {std::string(text == "0" ? spellings.falseValue : spellings.trueValue), {}};
    } else if (IsNumeric(field.type)) {
        if (number)
            return {text, {}};
    } else if (IsText(field.type)) {
        // A bare number is valid for a text column, so 5 is taken as the content and comes out as
        // a quoted text.
        const std::optional<std::string> content =
            number ? std::optional<std::string>(text) : QuotedContent(text);
        if (content) {
            // The limit is in characters, not bytes, so accented letters count once each. Memo
            // fields and text fields without a size have no limit.
            if (field.type == jet::kText && field.size > 0 &&
                Characters(*content) > static_cast<size_t>(field.size))
                return {std::nullopt, "it is longer than the column"};
            // Quoted anew from the plain content, so that quotes inside it are escaped by the
            // target dialect's rules.
            return {QuoteText(*content, dialect), {}};
        }
    } else if (field.type == jet::kDate || field.type == jet::kDateTimeExtended) {
        // Only the two clock calls pass for date columns; other spellings fall through to the
        // refusal at the end.
        if (IsCall(text, spellings, "now") || IsCall(text, spellings, "date"))
            return {text, {}};
    } else if (field.type == jet::kGuid) {
        if (IsCall(text, spellings, "genguid"))
            return {text, {}};
    }
    return {std::nullopt, "it does not suit a column of this type in " +
                              std::string(TargetDialectTitle(dialect))};
}

namespace {

// Splits the rule at blanks and before and after comparison operators.
std::vector<std::string> RuleTokens(std::string_view rule) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < rule.size()) {
        const char c = rule[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '<' || c == '>' || c == '=') {
            size_t j = i + 1;
            // Takes two-character operators whole, so ">=0 And <100" splits into ">=", "0", "And",
            // "<" and "100" even without blanks. "==" also becomes one token, which IsComparison
            // then rejects.
            if (j < rule.size() && (rule[j] == '=' || (c == '<' && rule[j] == '>')))
                ++j;
            tokens.emplace_back(rule.substr(i, j - i));
            i = j;
        } else {
            size_t j = i;
            while (j < rule.size() && rule[j] != ' ' && rule[j] != '\t' && rule[j] != '<' &&
                   rule[j] != '>' && rule[j] != '=')
                ++j;
            tokens.emplace_back(rule.substr(i, j - i));
            i = j;
        }
    }
    return tokens;
}

bool IsComparison(const std::string& token) {
    return token == "<" || token == "<=" || token == ">" || token == ">=" || token == "=" ||
           token == "<>";
}

} // namespace

Translation TranslateValidationRule(const jet::Field& field, std::string_view quotedColumn,
                                    TargetDialect dialect) {
    // A blank rule gives neither a text nor a reason, which sets it apart from a rule that could
    // not be translated.
    if (Trim(field.validationRule).empty())
        return {};
    const std::string column(quotedColumn);
    const std::vector<std::string> tokens = RuleTokens(field.validationRule);
    // Gives an empty string past the end, so a keyword test on a missing token simply fails.
    auto lower = [&](size_t i) { return i < tokens.size() ? Lower(tokens[i]) : std::string(); };
    // Tested before the numeric check because it holds for a column of any type.
    if (tokens.size() == 3 && lower(0) == "is" && lower(1) == "not" && lower(2) == "null")
        return {column + " IS NOT NULL", {}};
    if (!IsNumeric(field.type))
        return {std::nullopt, Uncertain(dialect)};
    if (tokens.size() == 4 && lower(0) == "between" && IsNumber(tokens[1]) && lower(2) == "and" &&
        IsNumber(tokens[3]))
        return {column + " BETWEEN " + tokens[1] + " AND " + tokens[3], {}};
    std::string condition;
    // Each round takes an operator, a number and, if more follows, the word And. For ">=0 And
    // <100" on column c, the rounds at 0 and 3 give "c >= 0 AND c < 100". A trailing And, an Or or
    // a non-number refuses the whole rule, so no part of it is given alone. The rule is not blank
    // here, so at least one round runs and the condition is never empty.
    for (size_t i = 0; i < tokens.size(); i += 3) {
        if (i + 1 >= tokens.size() || !IsComparison(tokens[i]) || !IsNumber(tokens[i + 1]) ||
            (i + 2 < tokens.size() && (lower(i + 2) != "and" || i + 3 >= tokens.size())))
            return {std::nullopt, Uncertain(dialect)};
        condition +=
            (condition.empty() ? "" : " AND ") + column + " " + tokens[i] + " " + tokens[i + 1];
    }
    return {condition, {}};
}

} // namespace sqlgen
