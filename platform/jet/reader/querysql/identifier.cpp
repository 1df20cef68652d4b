/*
 * Decides which names need square brackets in SQL text and adds them. Quoting one name first
 * accepts text that is already bracketed, then tests its characters, and looks it up in a sorted
 * table of reserved words last. Qualified names are cut at their separators and each part goes
 * through the same quoting. The character tests exist twice, once for ASCII and once for other
 * UTF-8 text, and the two must keep giving the same answer for the same rule.
 */
#include "jet/reader/querysql/identifier.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <iterator>

namespace jet::querysql {
namespace {

// Words the engine brackets when they appear as names, upper case, sorted. Name is known
// not to be one of them.
constexpr std::string_view kReservedWords[] = {
    "ABSOLUTE",
    "ACTION",
    "ADD",
    "ADMINDB",
    "ALL",
    "ALLOCATE",
    "ALPHANUMERIC",
    "ALTER",
    "AND",
    "ANY",
    "ARE",
    "AS",
    "ASC",
    "ASSERTION",
    "AT",
    "AUTHORIZATION",
    "AUTOINCREMENT",
    "AVG",
    "BAND",
    "BEGIN",
    "BETWEEN",
    "BINARY",
    "BIT",
    "BIT_LENGTH",
    "BNOT",
    "BOR",
    "BOTH",
    "BXOR",
    "BY",
    "BYTE",
    "CASCADE",
    "CASCADED",
    "CASE",
    "CAST",
    "CATALOG",
    "CHAR",
    "CHARACTER",
    "CHARACTER_LENGTH",
    "CHAR_LENGTH",
    "CHECK",
    "CLOSE",
    "COALESCE",
    "COLLATE",
    "COLLATION",
    "COLUMN",
    "COMMIT",
    "COMP",
    "COMPRESSION",
    "CONNECT",
    "CONNECTION",
    "CONSTRAINT",
    "CONSTRAINTS",
    "CONTAINER",
    "CONTINUE",
    "CONVERT",
    "CORRESPONDING",
    "COUNT",
    "COUNTER",
    "CREATE",
    "CREATEDB",
    "CROSS",
    "CURRENCY",
    "CURRENT",
    "CURRENT_DATE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_USER",
    "CURSOR",
    "DATABASE",
    "DATE",
    "DATETIME",
    "DAY",
    "DEALLOCATE",
    "DEC",
    "DECIMAL",
    "DECLARE",
    "DEFAULT",
    "DEFERRABLE",
    "DEFERRED",
    "DELETE",
    "DESC",
    "DESCRIBE",
    "DESCRIPTOR",
    "DIAGNOSTICS",
    "DISALLOW",
    "DISCONNECT",
    "DISTINCT",
    "DISTINCTROW",
    "DOMAIN",
    "DOUBLE",
    "DROP",
    "ELSE",
    "END",
    "ESCAPE",
    "EXCEPT",
    "EXCEPTION",
    "EXCLUSIVECONNECT",
    "EXEC",
    "EXECUTE",
    "EXISTS",
    "EXTERNAL",
    "EXTRACT",
    "FALSE",
    "FETCH",
    "FIRST",
    "FLOAT",
    "FLOAT4",
    "FLOAT8",
    "FOR",
    "FOREIGN",
    "FOUND",
    "FROM",
    "FULL",
    "GENERAL",
    "GET",
    "GLOBAL",
    "GO",
    "GOTO",
    "GRANT",
    "GROUP",
    "GUID",
    "HAVING",
    "HOUR",
    "IDENTITY",
    "IEEEDOUBLE",
    "IEEESINGLE",
    "IGNORE",
    "IMAGE",
    "IMMEDIATE",
    "IN",
    "INDEX",
    "INDICATOR",
    "INHERITABLE",
    "INITIALLY",
    "INNER",
    "INPUT",
    "INSENSITIVE",
    "INSERT",
    "INT",
    "INTEGER",
    "INTEGER1",
    "INTEGER2",
    "INTEGER4",
    "INTERSECT",
    "INTERVAL",
    "INTO",
    "IS",
    "ISOLATION",
    "JOIN",
    "KEY",
    "LANGUAGE",
    "LAST",
    "LEADING",
    "LEFT",
    "LEVEL",
    "LIKE",
    "LOCAL",
    "LOGICAL",
    "LOGICAL1",
    "LONG",
    "LONGBINARY",
    "LONGCHAR",
    "LONGTEXT",
    "LOWER",
    "MATCH",
    "MAX",
    "MEMO",
    "MIN",
    "MINUTE",
    "MODULE",
    "MONEY",
    "MONTH",
    "NAMES",
    "NATIONAL",
    "NATURAL",
    "NCHAR",
    "NEXT",
    "NO",
    "NOT",
    "NOTE",
    "NULL",
    "NULLIF",
    "NUMBER",
    "NUMERIC",
    "OBJECT",
    "OCTET_LENGTH",
    "OF",
    "OLEOBJECT",
    "ON",
    "ONLY",
    "OPEN",
    "OPTION",
    "OR",
    "ORDER",
    "OUTER",
    "OUTPUT",
    "OVERLAPS",
    "OWNERACCESS",
    "PAD",
    "PARAMETERS",
    "PARTIAL",
    "PASSWORD",
    "PERCENT",
    "PIVOT",
    "POSITION",
    "PRECISION",
    "PREPARE",
    "PRESERVE",
    "PRIMARY",
    "PRIOR",
    "PRIVILEGES",
    "PROC",
    "PROCEDURE",
    "PUBLIC",
    "READ",
    "REAL",
    "REFERENCES",
    "RELATIVE",
    "RESTRICT",
    "REVOKE",
    "RIGHT",
    "ROLLBACK",
    "ROWS",
    "SCHEMA",
    "SCROLL",
    "SECOND",
    "SECTION",
    "SELECT",
    "SELECTSCHEMA",
    "SELECTSECURITY",
    "SESSION",
    "SESSION_USER",
    "SET",
    "SHORT",
    "SINGLE",
    "SIZE",
    "SMALLINT",
    "SOME",
    "SPACE",
    "SQL",
    "SQLCODE",
    "SQLERROR",
    "SQLSTATE",
    "STRING",
    "SUBSTRING",
    "SUM",
    "SYSTEM_USER",
    "TABLE",
    "TABLEID",
    "TEMPORARY",
    "TEXT",
    "THEN",
    "TIME",
    "TIMESTAMP",
    "TIMEZONE_HOUR",
    "TIMEZONE_MINUTE",
    "TINYINT",
    "TO",
    "TOP",
    "TRAILING",
    "TRANSACTION",
    "TRANSFORM",
    "TRANSLATE",
    "TRANSLATION",
    "TRIM",
    "TRUE",
    "UNION",
    "UNIQUE",
    "UNIQUEIDENTIFIER",
    "UNKNOWN",
    "UPDATE",
    "UPDATEIDENTITY",
    "UPDATEOWNER",
    "UPDATESECURITY",
    "UPPER",
    "USAGE",
    "USER",
    "USING",
    "VALUE",
    "VALUES",
    "VARBINARY",
    "VARCHAR",
    "VARYING",
    "VIEW",
    "WHEN",
    "WHENEVER",
    "WHERE",
    "WITH",
    "WORK",
    "WRITE",
    "YEAR",
    "YESNO",
    "ZONE",
};
// IsReservedWord uses a binary search, so a word added out of order must not compile. The order is
// by character code, where '_' (95) follows the capitals: CHARACTER_LENGTH therefore stands before
// CHAR_LENGTH.
static_assert(std::is_sorted(std::begin(kReservedWords), std::end(kReservedWords)));

// Looks at the outer two characters only. The size test comes first because front and back may not
// be called on an empty view.
bool IsInBrackets(std::string_view text) {
    return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// Empty names and invalid UTF-8 need brackets too. The word lookup runs last, once the cheaper
// character tests have found nothing.
bool NeedsBrackets(std::string_view name) {
    if (!name.empty() && IsAscii(name)) {
        // The same tests as below, for the usual all-ASCII name.
        auto alnum = [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        };
        // Only a leading digit matters: "2020Sales" needs brackets, "Sales2020" does not.
        if (name.front() >= '0' && name.front() <= '9') {
            return true;
        }
        // A space is enough to need brackets, as in "Order Date".
        for (char c : name) {
            if (c != '_' && !alnum(c)) {
                return true;
            }
        }
        return IsReservedWord(name);
    }
    // Validation has to come before the calls below, because g_utf8_get_char and g_utf8_next_char
    // are undefined on malformed text.
    if (name.empty() || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
        return true;
    }
    // This also covers the digits of other scripts.
    if (g_unichar_isdigit(g_utf8_get_char(name.data()))) {
        return true;
    }
    const char* end = name.data() + name.size();
    // Steps by whole characters, not bytes. On validated text each step lands on the start of a
    // character or exactly on end.
    for (const char* at = name.data(); at < end; at = g_utf8_next_char(at)) {
        const gunichar c = g_utf8_get_char(at);
        if (c != U'_' && !g_unichar_isalnum(c)) {
            return true;
        }
    }
    return IsReservedWord(name);
}

} // namespace

// Folds the word to upper case in a local buffer and searches the table for it, so "order" matches
// ORDER.
bool IsReservedWord(std::string_view word) {
    // Worked out once, on the first call. The longest entry is CURRENT_TIMESTAMP with 17
    // characters.
    static const std::size_t kLongest =
        std::max_element(std::begin(kReservedWords), std::end(kReservedWords),
                         [](std::string_view a, std::string_view b) { return a.size() < b.size(); })
            ->size();
    // A longer word cannot be in the table. The fixed limit of 64 keeps the copy inside the buffer
    // below even if a longer entry is added.
    if (word.size() > kLongest || word.size() > 64) {
        return false;
    }
    char upper[64];
    // The parameter is unsigned because std::toupper is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(word.begin(), word.end(), upper,
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The buffer has no terminating NUL, so the length is passed along.
    return std::binary_search(std::begin(kReservedWords), std::end(kReservedWords),
                              std::string_view(upper, word.size()));
}

// "Order" becomes "[Order]", while "[Order]" and "Customers" come back unchanged. An empty name
// becomes "[]".
std::string QuoteName(std::string_view name) {
    if (IsInBrackets(name) || !NeedsBrackets(name)) {
        return std::string(name);
    }
    return "[" + std::string(name) + "]";
}

// Copies the separators through and quotes what lies between them: "Forms!Order Form.ID" becomes
// "Forms![Order Form].ID".
std::string QuoteQualifiedName(std::string_view name) {
    std::string result;
    size_t partStart = 0;
    int depth = 0;
    // Runs one step past the last character so that the final part, which no separator follows, is
    // written by the same code.
    for (size_t i = 0; i <= name.size(); ++i) {
        const bool atEnd = i == name.size();
        // Indexing at size() is out of range for a string_view, so a NUL that matches none of the
        // tests takes its place.
        const char c = atEnd ? '\0' : name[i];
        if (c == '[') {
            ++depth;
        } else if (c == ']' && depth > 0) {
            // An unmatched ']' is ignored. If depth went below zero, the test for zero would miss
            // the separators after it.
            --depth;
        }
        // The end closes the last part even when a bracket is still open.
        if (atEnd || (depth == 0 && (c == '.' || c == '!'))) {
            const std::string_view part = name.substr(partStart, i - partStart);
            // An empty part (a stray separator) is left alone rather than made a name.
            result += part.empty() ? std::string() : QuoteName(part);
            if (!atEnd) {
                result += c;
            }
            // The next part starts after the separator: in "a.b" the parts start at 0 and 2.
            partStart = i + 1;
        }
    }
    return result;
}

// Unlike QuoteName this wraps plain text as well, and an empty text becomes "[]".
std::string Bracketed(std::string_view text) {
    return IsInBrackets(text) ? std::string(text) : "[" + std::string(text) + "]";
}

} // namespace jet::querysql
