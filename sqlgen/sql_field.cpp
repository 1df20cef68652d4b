#include "sqlgen/sql_field.h"

#include <charconv>
#include <utility>

namespace sqlgen {

namespace {

struct ColumnType {
    std::string_view name;
    int32_t size = 0;     // 0: no size in parentheses
    bool decimal = false; // "(precision,scale)" from the field, when it has a precision
    bool expressible = true;
};

bool IsComplex(int16_t type) {
    return type >= jet::kAttachment && type <= jet::kComplexText;
}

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
    case jet::kFloat:
        return {"Double"};
    case jet::kDate:
        return {"Date"};
    case jet::kTime:
        return {"Time"};
    case jet::kTimeStamp:
        return {"TimeStamp"};
    case jet::kBinary:
    case jet::kVarBinary:
        return {"Binary", field.size};
    case jet::kText:
        return {"Text", field.size};
    case jet::kChar:
        return {"Char", field.size};
    case jet::kLongBinary:
        return {"LongBinary"};
    case jet::kMemo:
        return {"Memo"};
    case jet::kGuid:
        return {"GUID"};
    case jet::kBigInt:
        return {"BigInt"};
    case jet::kNumeric:
    case jet::kDecimal:
        return {"Decimal", 0, true};
    default:
        if (IsComplex(field.type)) {
            return {"", 0, false, false};
        }
        return {kUnknownFieldType};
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
    case jet::kFloat:
        return {"Float", 15};
    case jet::kDate:
    case jet::kTimeStamp:
        return {"Datetime"};
    case jet::kTime:
        return {"Time"};
    case jet::kBinary:
    case jet::kVarBinary:
        return {"Varbinary", field.size};
    case jet::kText:
        return {"Character Varying", field.size};
    case jet::kChar:
        return {"Character", field.size};
    case jet::kLongBinary:
        return {"Image"};
    case jet::kMemo:
        return {"Text"};
    case jet::kGuid:
        return {"Uniqueidentifier"};
    case jet::kBigInt:
        return {"Bigint"};
    case jet::kNumeric:
        return {"Numeric", 0, true};
    case jet::kDecimal:
        return {"Decimal", 0, true};
    default:
        if (IsComplex(field.type)) {
            return {"", 0, false, false};
        }
        return {kUnknownFieldType};
    }
}

ColumnType TypeOf(const jet::Field& field, SqlDialect dialect) {
    return dialect == SqlDialect::MsAccess ? AccessType(field) : SqlServerType(field);
}

void AppendNumber(std::string& out, int32_t value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

} // namespace

std::string AppendFieldDefinition(std::string& out, const jet::Field& field, SqlDialect dialect,
                                  bool keyColumn) {
    const ColumnType type = TypeOf(field, dialect);
    out.append(type.name);
    if (type.size > 0) {
        out += '(';
        AppendNumber(out, type.size);
        out += ')';
    }
    if (type.decimal && field.precision > 0) {
        out += '(';
        AppendNumber(out, field.precision);
        out += ',';
        AppendNumber(out, field.scale);
        out += ')';
    }
    if (dialect == SqlDialect::SqlServer) {
        const bool identity =
            field.type == jet::kLong && (field.attributes & jet::kAutoIncrField) != 0;
        out.append(field.required || keyColumn || identity ? " NOT NULL" : " NULL");
    }
    if (field.defaultValue.empty()) {
        return {};
    }
    if (dialect == SqlDialect::MsAccess) {
        // The stored value stands as it is when it is one expression.
        if (auto reason = DefaultExpressionProblem(field.defaultValue)) {
            return std::move(*reason);
        }
        out.append(" DEFAULT ").append(field.defaultValue);
        return {};
    }
    DefaultTranslation value = TranslateDefault(field.defaultValue, kSqlServerDefaults);
    if (!value.text) {
        return std::move(value.reason);
    }
    out.append(" DEFAULT ").append(*value.text);
    return {};
}

std::string SqlFieldDefinition(const jet::Field& field, SqlDialect dialect, bool keyColumn) {
    std::string text;
    AppendFieldDefinition(text, field, dialect, keyColumn);
    return text;
}

std::optional<std::string> ColumnTypeProblem(const jet::Field& field, SqlDialect dialect) {
    const ColumnType type = TypeOf(field, dialect);
    if (!type.expressible) {
        return std::string(DialectName(dialect)) +
               " text cannot define a multi-valued or attachment field (type " +
               std::to_string(field.type) + ")";
    }
    if (type.name == kUnknownFieldType) {
        return "its type code " + std::to_string(field.type) + " is not one DAO names; it is " +
               "written as " + std::string(kUnknownFieldType);
    }
    return std::nullopt;
}

bool ColumnExpressible(const jet::Field& field, SqlDialect dialect) {
    return TypeOf(field, dialect).expressible;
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
