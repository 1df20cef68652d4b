/*
 * Checks how a single field becomes a column definition: whether a dialect can express its type,
 * how a name is quoted, and what is written for type, size, nullability and default. Two helpers
 * build the fields, and the case tables put the expected Access and SQL Server texts side by side,
 * so one input is tried in both dialects. The tests share no state and need no database.
 */
#include "sqlgen/sql_field.h"

#include <gtest/gtest.h>

namespace sqlgen {
namespace {

// The defaults give a variable field that allows Null and has no default value. Precision and
// scale are not set here; Decimal fills them in.
jet::Field MakeField(int16_t type, int32_t size = 0, int32_t attributes = jet::kVariableField,
                     bool required = false, std::string defaultValue = {}) {
    jet::Field field;
    field.name = "F";
    field.type = type;
    field.size = size;
    field.attributes = attributes;
    field.required = required;
    field.defaultValue = std::move(defaultValue);
    return field;
}

// The size of 17 is there to show that it has no effect: only precision and scale reach the text,
// as in Decimal(12,3), and when both are 0 the brackets are left out.
jet::Field Decimal(int16_t type, int precision, int scale) {
    jet::Field field = MakeField(type, 17, jet::kFixedField);
    field.precision = precision;
    field.scale = scale;
    return field;
}

// Separates three outcomes: a type with no problem, a type that the dialect cannot define at all,
// and a type that can be written but only under a placeholder name.
TEST(ColumnTypeProblem, NamesTypesWithoutADaoNameAndColumnsADialectCannotDefine) {
    for (SqlDialect dialect : {SqlDialect::MsAccess, SqlDialect::SqlServer}) {
        for (jet::FieldType type : {jet::kBoolean, jet::kBinary, jet::kGuid, jet::kBigInt,
                                    jet::kDecimal, jet::kTimeStamp, jet::kMemo}) {
            EXPECT_FALSE(ColumnTypeProblem(MakeField(type), dialect)) << type;
            EXPECT_TRUE(ColumnExpressible(MakeField(type), dialect)) << type;
        }
        for (jet::FieldType type : {jet::kAttachment, jet::kComplexLong, jet::kComplexText}) {
            EXPECT_FALSE(ColumnExpressible(MakeField(type), dialect)) << type;
            // A missing problem becomes an empty string through value_or, which fails the
            // comparison instead of reading an empty optional.
            EXPECT_EQ(ColumnTypeProblem(MakeField(type), dialect).value_or(""),
                      std::string(DialectName(dialect)) +
                          " text cannot define a multi-valued or attachment field (type " +
                          std::to_string(type) + ")");
        }
        // Having a problem does not make these columns inexpressible: they stay in the table and
        // the message tells what is written in place of the type. The casts give the list one
        // element type, which the loop needs.
        for (int16_t type :
             {int16_t(13), int16_t(jet::kDateTimeExtended), int16_t(70), int16_t(110)}) {
            EXPECT_TRUE(ColumnExpressible(MakeField(type), dialect)) << type;
            EXPECT_EQ(ColumnTypeProblem(MakeField(type), dialect).value_or(""),
                      "its type code " + std::to_string(type) +
                          " is not one DAO names; it is written as <Unknown Field Type>");
        }
    }
}

// Doubling keeps a delimiter inside the name from ending it. In Access, x] becomes [x]]]: the
// bracket of the name twice, then the closing one. An opening bracket needs no doubling, spaces
// are kept, and an empty name gives the bare delimiters.
TEST(SqlQuoteName, WrapsAndDoublesOnlyTheClosingDelimiter) {
    struct Case {
        std::string name;
        std::string access;
        std::string sqlServer;
    };
    const Case cases[] = {
        {"Orders", "[Orders]", "\"Orders\""},
        {" Order Details ", "[ Order Details ]", "\" Order Details \""},
        {"a]b", "[a]]b]", "\"a]b\""},
        {"x]", "[x]]]", "\"x]\""},
        {"a\"b", "[a\"b]", "\"a\"\"b\""},
        {"[a]", "[[a]]]", "\"[a]\""},
        {"", "[]", "\"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SqlQuoteName(c.name, SqlDialect::MsAccess), c.access) << c.name;
        EXPECT_EQ(SqlQuoteName(c.name, SqlDialect::SqlServer), c.sqlServer) << c.name;
    }
}

TEST(SqlFieldDefinition, GivesTypeSizeNullAndDefaultInBothDialects) {
    struct Case {
        // Printed when a row fails, as every field is named F and could not be told apart.
        const char* what;
        jet::Field field;
        std::string access;
        std::string sqlServer;
    };
    // SQL Server text states NULL or NOT NULL for each column, Access text states neither. The
    // auto-increment bit makes a counter of a Long but leaves an Integer as it is. Defaults are
    // copied unchanged for Access, even with outer spaces, and translated for SQL Server: "x"
    // becomes 'x', =Now() becomes GETDATE() and GenGUID() becomes NEWID(). A semicolon within
    // quotes is kept, whereas one outside them, or a line break there, drops the whole default and
    // leaves the type and NOT NULL in place.
    const Case cases[] = {
        {"boolean", MakeField(jet::kBoolean), "Bit", "Bit NULL"},
        {"byte", MakeField(jet::kByte), "Byte", "Tinyint NULL"},
        {"integer", MakeField(jet::kInteger), "Short", "Smallint NULL"},
        {"integer with the auto-increment bit", MakeField(jet::kInteger, 0, jet::kAutoIncrField),
         "Short", "Smallint NULL"},
        {"long", MakeField(jet::kLong), "Long", "Integer NULL"},
        {"counter, required", MakeField(jet::kLong, 0, jet::kAutoIncrField | 1, true), "Counter",
         "Integer Identity(1,1) NOT NULL"},
        {"counter, not required: SQL Server has no identity column that allows Null",
         MakeField(jet::kLong, 0, jet::kAutoIncrField), "Counter",
         "Integer Identity(1,1) NOT NULL"},
        {"currency", MakeField(jet::kCurrency), "Currency", "Money NULL"},
        {"single", MakeField(jet::kSingle, 4), "Single", "Float(7) NULL"},
        {"double", MakeField(jet::kDouble, 8), "Double", "Float(15) NULL"},
        {"date", MakeField(jet::kDate), "Date", "Datetime NULL"},
        {"text 50, required, default",
         MakeField(jet::kText, 50, jet::kVariableField, true, "\"x\""), "Text(50) DEFAULT \"x\"",
         "Character Varying(50) NOT NULL DEFAULT 'x'"},
        {"fixed text", MakeField(jet::kText, 10, jet::kFixedField), "Text(10)",
         "Character Varying(10) NULL"},
        {"text of size 0", MakeField(jet::kText, 0), "Text", "Character Varying NULL"},
        {"text of size 255", MakeField(jet::kText, 255), "Text(255)",
         "Character Varying(255) NULL"},
        {"long binary", MakeField(jet::kLongBinary), "LongBinary", "Image NULL"},
        {"memo", MakeField(jet::kMemo), "Memo", "Text NULL"},
        {"binary, required", MakeField(jet::kBinary, 16, jet::kFixedField, true), "Binary(16)",
         "Varbinary(16) NOT NULL"},
        {"guid with default", MakeField(jet::kGuid, 16, 0, false, "GenGUID()"),
         "GUID DEFAULT GenGUID()", "Uniqueidentifier NULL DEFAULT NEWID()"},
        {"big integer", MakeField(jet::kBigInt, 8), "BigInt", "Bigint NULL"},
        {"variable binary", MakeField(jet::kVarBinary, 30), "Binary(30)", "Varbinary(30) NULL"},
        {"char", MakeField(jet::kChar, 3), "Char(3)", "Character(3) NULL"},
        {"numeric", Decimal(jet::kNumeric, 12, 3), "Decimal(12,3)", "Numeric(12,3) NULL"},
        {"decimal", Decimal(jet::kDecimal, 18, 6), "Decimal(18,6)", "Decimal(18,6) NULL"},
        {"decimal without precision", Decimal(jet::kDecimal, 0, 0), "Decimal", "Decimal NULL"},
        {"float", MakeField(jet::kFloat, 8), "Double", "Float(15) NULL"},
        {"time", MakeField(jet::kTime), "Time", "Time NULL"},
        {"time stamp", MakeField(jet::kTimeStamp), "TimeStamp", "Datetime NULL"},
        {"extended date, no DAO code", MakeField(jet::kDateTimeExtended, 42),
         "<Unknown Field Type>", "<Unknown Field Type> NULL"},
        {"default 0", MakeField(jet::kLong, 0, 0, false, "0"), "Long DEFAULT 0",
         "Integer NULL DEFAULT 0"},
        {"default kept untrimmed", MakeField(jet::kDate, 0, 0, false, " =Now() "),
         "Date DEFAULT  =Now() ", "Datetime NULL DEFAULT GETDATE()"},
        {"quoted semicolon kept", MakeField(jet::kText, 9, 0, false, "\"a;b\""),
         "Text(9) DEFAULT \"a;b\"", "Character Varying(9) NULL DEFAULT 'a;b'"},
        {"statement end left out", MakeField(jet::kText, 9, 0, true, "\"\"; DROP TABLE [T]"),
         "Text(9)", "Character Varying(9) NOT NULL"},
        {"line break left out", MakeField(jet::kLong, 0, 0, false, "0\r\nDROP TABLE T"), "Long",
         "Integer NULL"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SqlFieldDefinition(c.field, SqlDialect::MsAccess), c.access) << c.what;
        EXPECT_EQ(SqlFieldDefinition(c.field, SqlDialect::SqlServer), c.sqlServer) << c.what;
    }
}

} // namespace
} // namespace sqlgen
