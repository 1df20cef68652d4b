/*
 * Pins the exact text of SqlIndexFieldList, SqlTableConstraint and SqlCreateIndex for MS Access
 * and SQL Server, down to single blanks. MakeIndex turns a short field text such as "+A;-B" into
 * columns through jet::ParseIndexFieldsText, so the cases built with it test that parser together
 * with the writers. Each test walks its own table of cases and compares whole strings, and no
 * state passes from one case to the next.
 */
#include "sqlgen/sql_index.h"

#include <gtest/gtest.h>

namespace sqlgen {
namespace {

jet::Index MakeIndex(std::string name, std::string fields, bool primary, bool unique,
                     bool required) {
    jet::Index index;
    index.name = std::move(name);
    index.columns = jet::ParseIndexFieldsText(fields);
    index.primary = primary;
    index.unique = unique;
    index.required = required;
    return index;
}

// A leading "-" gives Desc, while "+" or no sign gives Asc. Blanks around a column are dropped and
// empty pieces vanish, so ";+A;;-B;" yields two columns and " ; " yields none. Access doubles "]"
// inside a name and SQL Server doubles the quote, each leaving the other's character alone.
TEST(SqlIndexFieldList, QuotesEachColumnWithItsOrder) {
    struct Case {
        std::string fields;
        std::string access;
        std::string sqlServer;
    };
    const Case cases[] = {
        {"+OrderID;-ShipDate", "[OrderID] Asc,[ShipDate] Desc",
         "\"OrderID\" Asc,\"ShipDate\" Desc"},
        {"-A;+B;C", "[A] Desc,[B] Asc,[C] Asc", "\"A\" Desc,\"B\" Asc,\"C\" Asc"},
        {"Bare Name", "[Bare Name] Asc", "\"Bare Name\" Asc"},
        {"  +A  ;  -B  ", "[A] Asc,[B] Desc", "\"A\" Asc,\"B\" Desc"},
        {";+A;;-B;", "[A] Asc,[B] Desc", "\"A\" Asc,\"B\" Desc"},
        {"+A; ;", "[A] Asc", "\"A\" Asc"},
        {"+a]b;-c\"d", "[a]]b] Asc,[c\"d] Desc", "\"a]b\" Asc,\"c\"\"d\" Desc"},
        {"", "", ""},
        {" ; ", "", ""},
    };
    for (const Case& c : cases) {
        const std::vector<jet::IndexColumn> columns = jet::ParseIndexFieldsText(c.fields);
        EXPECT_EQ(SqlIndexFieldList(columns, SqlDialect::MsAccess), c.access) << c.fields;
        EXPECT_EQ(SqlIndexFieldList(columns, SqlDialect::SqlServer), c.sqlServer) << c.fields;
    }
}

// The columns are built directly because the parser splits at ";": "c;-d" would come back as c
// ascending and d descending instead of one name.
TEST(SqlIndexFieldList, KeepsANameWithSeparatorsWhole) {
    const std::vector<jet::IndexColumn> columns = {{"a]; DROP TABLE b; --f", false},
                                                   {"c;-d", true}};
    EXPECT_EQ(SqlIndexFieldList(columns, SqlDialect::MsAccess),
              "[a]]; DROP TABLE b; --f] Asc,[c;-d] Desc");
    EXPECT_EQ(SqlIndexFieldList(columns, SqlDialect::SqlServer),
              "\"a]; DROP TABLE b; --f\" Asc,\"c;-d\" Desc");
}

// The keyword part may be missing, as for "Plain", yet the two blanks before the bracket stay. An
// index without columns still gets "()".
TEST(SqlTableConstraint, HasTwoBlanksBeforeTheColumnsAndOneAfter) {
    struct Case {
        jet::Index index;
        std::string expected;
    };
    const Case cases[] = {
        {MakeIndex("PrimaryKey", "+OrderID", true, true, true),
         "CONSTRAINT \"PrimaryKey\" PRIMARY KEY CLUSTERED  (\"OrderID\" Asc) "},
        {MakeIndex("Pair", "+A;-B", false, true, false),
         "CONSTRAINT \"Pair\" UNIQUE  (\"A\" Asc,\"B\" Desc) "},
        {MakeIndex("Plain", "+A", false, false, false), "CONSTRAINT \"Plain\"  (\"A\" Asc) "},
        {MakeIndex("Empty", "", false, true, false), "CONSTRAINT \"Empty\" UNIQUE  () "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SqlTableConstraint(c.index, SqlDialect::SqlServer), c.expected);
    }
}

// In Access the primary flag wins over required: "PrimaryKey" has both and gets WITH PRIMARY.
// Without it, required gives DISALLOW NULL and anything else IGNORE NULL. UNIQUE follows the
// unique flag alone, so "Key", primary but not unique, goes without it. SQL Server text has no
// WITH clause, ignores required and keeps a blank before the semicolon.
TEST(SqlCreateIndex, WritesWithClausesInAccessAndClusteredOnlyForSqlServerPrimaryKeys) {
    struct Case {
        jet::Index index;
        std::string table;
        SqlDialect dialect;
        std::string expected;
    };
    const Case cases[] = {
        {MakeIndex("PrimaryKey", "+OrderID", true, true, true), "Orders", SqlDialect::MsAccess,
         "CREATE UNIQUE INDEX [PrimaryKey] ON [Orders] ([OrderID] Asc) WITH PRIMARY;"},
        {MakeIndex("ShipDate", "-ShipDate", false, false, false), "Orders", SqlDialect::MsAccess,
         "CREATE INDEX [ShipDate] ON [Orders] ([ShipDate] Desc) WITH IGNORE NULL;"},
        {MakeIndex("Code", "+Code", false, true, true), "T", SqlDialect::MsAccess,
         "CREATE UNIQUE INDEX [Code] ON [T] ([Code] Asc) WITH DISALLOW NULL;"},
        {MakeIndex("Req", "+A", false, false, true), "T", SqlDialect::MsAccess,
         "CREATE INDEX [Req] ON [T] ([A] Asc) WITH DISALLOW NULL;"},
        {MakeIndex("Key", "+A", true, false, false), "T", SqlDialect::MsAccess,
         "CREATE INDEX [Key] ON [T] ([A] Asc) WITH PRIMARY;"},
        {MakeIndex("CustomerID", "+CustomerID", false, false, false), "Orders",
         SqlDialect::SqlServer, "CREATE INDEX \"CustomerID\" ON \"Orders\" (\"CustomerID\" Asc) ;"},
        {MakeIndex("Req", "+A", false, false, true), "T", SqlDialect::SqlServer,
         "CREATE INDEX \"Req\" ON \"T\" (\"A\" Asc) ;"},
        {MakeIndex("U", "+A", false, true, true), "T", SqlDialect::SqlServer,
         "CREATE UNIQUE INDEX \"U\" ON \"T\" (\"A\" Asc) ;"},
        {MakeIndex("PK", "+A;-B", true, true, true), "T", SqlDialect::SqlServer,
         "CREATE UNIQUE CLUSTERED INDEX \"PK\" ON \"T\" (\"A\" Asc,\"B\" Desc) ;"},
        {MakeIndex("Empty", "", false, false, false), "a]b", SqlDialect::MsAccess,
         "CREATE INDEX [Empty] ON [a]]b] () WITH IGNORE NULL;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SqlCreateIndex(c.index, c.table, c.dialect), c.expected);
    }
}

} // namespace
} // namespace sqlgen
