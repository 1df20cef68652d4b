// The SQL dialects of the databases people move an Access schema to, and how each quotes
// names and text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sqlgen {

enum class TargetDialect {
    PostgreSql,
    MySql, // MySQL and MariaDB
    Sqlite,
};

// "postgresql", "mysql" or "sqlite" (as the command line spells them); nullopt otherwise.
std::optional<TargetDialect> ParseTargetDialect(std::string_view name);
// The database's own name for messages: "PostgreSQL", "MySQL/MariaDB", "SQLite".
std::string_view TargetDialectTitle(TargetDialect dialect);

// The name in double quotes (PostgreSQL, SQLite) or backquotes (MySQL), the delimiter inside
// doubled, so that no name can leave its quotes; case and blanks are kept.
std::string QuoteIdentifier(std::string_view name, TargetDialect dialect);

// The text as a string literal in single quotes with the quote doubled; in MySQL text the
// backslash is doubled too, since MySQL reads it as an escape, and line breaks are written
// as \r and \n.
std::string QuoteText(std::string_view text, TargetDialect dialect);

// The longest name the database keeps, in bytes of UTF-8 (PostgreSQL cuts longer names
// to 63 bytes, MySQL refuses names over 64 characters, here counted as bytes: the safe side
// for names the text makes up); 0 when there is no limit.
std::size_t MaxIdentifierBytes(TargetDialect dialect);

} // namespace sqlgen
