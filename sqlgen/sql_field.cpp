/*
 * Turns a field into its column type, size, nullability and default clause in either dialect.
 * ColumnTypeOf finds the type in a table indexed by type code; the overloads that take a
 * ColumnType let a caller do that lookup once. AppendFieldDefinition writes onto the caller's
 * string and returns the reason when a default is left out, otherwise an empty string.
 * ColumnTypeProblem and ColumnDefault answer questions about a field without writing to any
 * output.
 */
#include "sqlgen/sql_field.h"

#include <array>
#include <charconv>
#include <utility>

namespace sqlgen {

namespace {

bool IsComplex(int16_t type) {
    return type >= jet::kAttachment && type <= jet::kComplexText;
}

// One row per DAO type code up to kTimeStamp: the type's name in each dialect and how it
// takes its size. A table rather than a switch: the codes of consecutive fields vary, and
// an indexed load does not mispredict.
struct TypeNames {
    std::string_view access;
    std::string_view sqlServer;
    bool sized = false;        // the field's size in parentheses
    bool decimal = false;      // "(precision,scale)" from the field
    int32_t sqlServerSize = 0; // a fixed size in SQL Server text
};

// One slot more than kTimeStamp makes that code itself a valid index. Codes without a line here
// keep empty names, which ColumnTypeOf treats as not found.
constexpr std::array<TypeNames, jet::kTimeStamp + 1> kTypeNames = [] {
    std::array<TypeNames, jet::kTimeStamp + 1> names{};
    names[jet::kBoolean] = {"Bit", "Bit"};
    names[jet::kByte] = {"Byte", "Tinyint"};
    names[jet::kInteger] = {"Short", "Smallint"};
    names[jet::kLong] = {"Long", "Integer"};
    names[jet::kCurrency] = {"Currency", "Money"};
    names[jet::kSingle] = {"Single", "Float", false, false, 7};
    names[jet::kDouble] = {"Double", "Float", false, false, 15};
    names[jet::kDate] = {"Date", "Datetime"};
    names[jet::kBinary] = {"Binary", "Varbinary", true};
    names[jet::kText] = {"Text", "Character Varying", true};
    names[jet::kLongBinary] = {"LongBinary", "Image"};
    names[jet::kMemo] = {"Memo", "Text"};
    names[jet::kGuid] = {"GUID", "Uniqueidentifier"};
    names[jet::kBigInt] = {"BigInt", "Bigint"};
    names[jet::kVarBinary] = {"Binary", "Varbinary", true};
    names[jet::kChar] = {"Char", "Character", true};
    names[jet::kNumeric] = {"Decimal", "Numeric", false, true};
    names[jet::kDecimal] = {"Decimal", "Decimal", false, true};
    names[jet::kFloat] = {"Double", "Float", false, false, 15};
    names[jet::kTime] = {"Time", "Time"};
    names[jet::kTimeStamp] = {"TimeStamp", "Datetime"};
    return names;
}();

} // namespace

ColumnType ColumnTypeOf(const jet::Field& field, SqlDialect dialect) {
    const bool access = dialect == SqlDialect::MsAccess;
    // The lower bound keeps zero and negative codes from becoming an index after the cast.
    if (field.type > 0 && field.type <= jet::kTimeStamp) {
        const TypeNames& names = kTypeNames[static_cast<std::size_t>(field.type)];
        if (!names.access.empty()) {
            ColumnType type{access ? names.access : names.sqlServer};
            // The field's own size applies in both dialects, the fixed one in SQL Server alone: a
            // text field of size 50 gives Text(50) or Character Varying(50), a double gives Double
            // or Float(15).
            type.size = names.sized ? field.size : access ? 0 : names.sqlServerSize;
            type.decimal = names.decimal;
            // Only a Long becomes a counter; its size is 0, so no parentheses follow the replaced
            // name.
            if (field.type == jet::kLong && (field.attributes & jet::kAutoIncrField) != 0)
                type.name = access ? "Counter" : "Integer Identity(1,1)";
            return type;
        }
    }
    // The last false marks the column as not expressible; callers must check that before they
    // write the empty name.
    if (IsComplex(field.type))
        return {"", 0, false, false};
    return {kUnknownFieldType};
}

namespace {

void AppendNumber(std::string& out, int32_t value) {
    // The longest int32_t, -2147483648, takes 11 characters, so the buffer suffices. to_chars
    // writes no terminator, hence the append up to end.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

} // namespace

std::string AppendFieldDefinition(std::string& out, const jet::Field& field, SqlDialect dialect,
                                  bool keyColumn) {
    return AppendFieldDefinition(out, field, ColumnTypeOf(field, dialect), dialect, keyColumn);
}

std::string AppendFieldDefinition(std::string& out, const jet::Field& field, const ColumnType& type,
                                  SqlDialect dialect, bool keyColumn) {
    out.append(type.name);
    if (type.size > 0) {
        out += '(';
        AppendNumber(out, type.size);
        out += ')';
    }
    // A precision of 0 drops the scale too; precision 18 and scale 4 give (18,4).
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
        // SQL Server allows no nulls in a primary key or identity column, so these are NOT NULL
        // even when the field is not marked required.
        out.append(field.required || keyColumn || identity ? " NOT NULL" : " NULL");
    }
    if (field.defaultValue.empty()) {
        return {};
    }
    if (dialect == SqlDialect::MsAccess) {
        // The stored value stands as it is when it is one expression.
        if (auto reason = DefaultExpressionProblem(field.defaultValue)) {
            // The type is already in out, so the column stays, without a default.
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

// Drops the reason for a left-out default; a caller that has to report it needs
// AppendFieldDefinition.
std::string SqlFieldDefinition(const jet::Field& field, SqlDialect dialect, bool keyColumn) {
    std::string text;
    AppendFieldDefinition(text, field, dialect, keyColumn);
    return text;
}

std::optional<std::string> ColumnTypeProblem(const jet::Field& field, SqlDialect dialect) {
    return ColumnTypeProblem(field, ColumnTypeOf(field, dialect), dialect);
}

std::optional<std::string> ColumnTypeProblem(const jet::Field& field, const ColumnType& type,
                                             SqlDialect dialect) {
    // Here the column cannot be written at all, while an unknown type below is still written under
    // the fallback name.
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
    return ColumnTypeOf(field, dialect).expressible;
}

// Makes the same choices as AppendFieldDefinition. A result without text has two meanings: with an
// empty reason the field has no default, with a reason the default was refused.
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
