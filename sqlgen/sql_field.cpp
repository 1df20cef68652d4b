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
    if (const DefaultTranslation value = ColumnDefault(field, dialect); value.text) {
        text += " DEFAULT " + *value.text;
    }
    return text;
}

DefaultTranslation ColumnDefault(const jet::Field& field, SqlDialect dialect) {
    if (field.defaultValue.empty()) {
        return {};
    }
    if (dialect == SqlDialect::SqlServer) {
        return TranslateDefault(field.defaultValue, kSqlServerDefaults);
    }
    if (auto reason = DefaultExpressionProblem(field.defaultValue)) {
        return {std::nullopt, *reason};
    }
    return {field.defaultValue, {}};
}

} // namespace sqlgen
