/*
 * Maps command-line dialect names to the enum and decides, for each database, how names and text
 * are quoted and how long a name may be. Identifiers, and string literals outside MySQL, go
 * through one helper that doubles the delimiter; MySQL text is built byte by byte, because a
 * backslash is an escape there. The functions share no state, so the order of calls does not
 * matter.
 */
#include "sqlgen/target_dialect.h"

namespace sqlgen {

std::optional<TargetDialect> ParseTargetDialect(std::string_view name) {
    if (name == "postgresql")
        return TargetDialect::PostgreSql;
    if (name == "mysql")
        return TargetDialect::MySql;
    if (name == "sqlite")
        return TargetDialect::Sqlite;
    return std::nullopt;
}

std::string_view TargetDialectTitle(TargetDialect dialect) {
    switch (dialect) {
    case TargetDialect::PostgreSql:
        return "PostgreSQL";
    case TargetDialect::MySql:
        return "MySQL/MariaDB";
    case TargetDialect::Sqlite:
        return "SQLite";
    }
    // Reached only by a value outside the enum.
    return {};
}

namespace {

// The text between delimiters, the delimiter inside doubled.
std::string Delimited(std::string_view text, char delimiter) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += delimiter;
    // Copies up to and including the next delimiter, then adds it once more: it's becomes 'it''s'.
    // Empty text gives just the two delimiters.
    while (!text.empty()) {
        const std::size_t at = text.find(delimiter);
        if (at == std::string_view::npos) {
            quoted.append(text);
            break;
        }
        quoted.append(text.substr(0, at + 1));
        quoted += delimiter;
        text.remove_prefix(at + 1);
    }
    quoted += delimiter;
    return quoted;
}

} // namespace

std::string QuoteIdentifier(std::string_view name, TargetDialect dialect) {
    return Delimited(name, dialect == TargetDialect::MySql ? '`' : '"');
}

std::string QuoteText(std::string_view text, TargetDialect dialect) {
    if (dialect != TargetDialect::MySql)
        return Delimited(text, '\'');
    // The mysql client drops a carriage return at a line's end even inside a string, so
    // line breaks are written as escapes.
    std::string quoted = "'";
    // The else branch writes a quote or backslash twice, so a\b becomes 'a\\b'.
    for (const char c : text) {
        if (c == '\r')
            quoted += "\\r";
        else if (c == '\n')
            quoted += "\\n";
        else if (c == '\0')
            quoted += "\\0";
        else
            quoted += c == '\'' || c == '\\' ? std::string(2, c) : std::string(1, c);
    }
    return quoted + "'";
}

std::size_t MaxIdentifierBytes(TargetDialect dialect) {
    switch (dialect) {
    case TargetDialect::PostgreSql:
        return 63;
    case TargetDialect::MySql:
        return 64;
    case TargetDialect::Sqlite:
        return 0;
    }
    return 0;
}

} // namespace sqlgen
