#include "sqlgen/sql_field.h"

namespace sqlgen {

namespace {

struct ColumnType {
    std::string_view name;
    int32_t size = 0; // 0: no size in parentheses
};

ColumnType AccessType(const jet::Field& field) {
    switch (field.type) {
    case jet::kBoolean:
        return {"Bit"};
    case jet::kByte:
        return {"Byte"};
    case jet::kInteger:
        return {"Short"};
    case jet::kLong:
        return {(field.attributes & jet::kAutoIncrField) != 0 ? "Counter" : "Long"};
    case jet::kCurrency:
        return {"Currency"};
    case jet::kSingle:
        return {"Single"};
    case jet::kDouble:
        return {"Double"};
    case jet::kDate:
        return {"Date"};
    case jet::kText:
        return {"Text", field.size};
    case jet::kLongBinary:
        return {"LongBinary"};
    case jet::kMemo:
        return {"Memo"};
    default:
        return {"<Unknown Field Type>"};
    }
}

ColumnType SqlServerType(const jet::Field& field) {
    switch (field.type) {
    case jet::kBoolean:
        return {"Bit"};
    case jet::kByte:
        return {"Tinyint"};
    case jet::kInteger:
        return {"Smallint"};
    case jet::kLong:
        return {(field.attributes & jet::kAutoIncrField) != 0 ? "Integer Identity(1,1)"
                                                              : "Integer"};
    case jet::kCurrency:
        return {"Money"};
    case jet::kSingle:
        return {"Float", 7};
    case jet::kDouble:
        return {"Float", 15};
    case jet::kDate:
        return {"Datetime"};
    case jet::kText:
        return {"Character Varying", field.size};
    case jet::kLongBinary:
        return {"Image"};
    case jet::kMemo:
        return {"Text"};
    default:
        return {"<Unknown Field Type>"};
    }
}

char ClosingQuote(char c) {
    switch (c) {
    case '"':
    case '\'':
        return c;
    case '[':
        return ']';
    default:
        return '\0';
    }
}

} // namespace

std::string SqlFieldDefinition(const jet::Field& field, SqlDialect dialect) {
    const ColumnType type =
        dialect == SqlDialect::MsAccess ? AccessType(field) : SqlServerType(field);
    std::string text(type.name);
    if (type.size > 0) {
        text += "(" + std::to_string(type.size) + ")";
    }
    if (dialect == SqlDialect::SqlServer) {
        text += field.required ? " NOT NULL" : " NULL";
    }
    if (!field.defaultValue.empty() && !DefaultBreaksStatement(field.defaultValue)) {
        text += " DEFAULT " + field.defaultValue;
    }
    return text;
}

std::optional<std::string> DefaultBreaksStatement(std::string_view value) {
    char closing = '\0'; // the quote that ends the quoted text we are in, if any
    int depth = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (closing != '\0') {
            if (c == closing) {
                closing = '\0';
            }
            continue;
        }
        const std::string_view rest = value.substr(i);
        if (c == ';') {
            return "it holds a \";\" outside quoted text";
        }
        if (c == '\r' || c == '\n') {
            return "it holds a line break outside quoted text";
        }
        if (rest.starts_with("--") || rest.starts_with("/*")) {
            return "it starts a comment outside quoted text";
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth < 0) {
            return "it closes a parenthesis that it did not open";
        }
        closing = ClosingQuote(c);
    }
    if (closing != '\0') {
        return "its quoted text is not closed";
    }
    return std::nullopt;
}

} // namespace sqlgen
