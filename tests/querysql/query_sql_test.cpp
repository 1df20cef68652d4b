// Stored queries rebuilt from their rows, compared byte for byte with the engine's text.
#include "jet/model/database.h"
#include "jet/reader/querysql/query_sql.h"
#include "query_cases.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace querysql_test;

// Rebuilds query text from rows and compares it with the expected text, then checks that malformed
// rows raise an error. The parameterized tests run over the three lists of query_cases.h, once
// with the rows as listed and once regrouped by attribute. The plain tests below add small
// hand-made queries for order numbers, options and type codes. The fixture class holds no state,
// so each test depends on its parameter alone.
class RebuiltText : public testing::TestWithParam<Case> {};

TEST_P(RebuiltText, MatchesTheEngineByteForByte) {
    const Case& c = GetParam();
    EXPECT_EQ(jet::BuildQuerySql(c.name, c.rows), c.sql);
}

// The rows arrive in file order, which mixes attributes; only the order within one
// attribute carries meaning.
TEST_P(RebuiltText, DoesNotDependOnHowAttributesAreInterleaved) {
    std::vector<QueryRow> rows = GetParam().rows;
    // Sorting downwards puts END (255) first and START (0) last, so the builder cannot rely on
    // where these rows stand. The sort must be stable: columns, join rows and union parts share an
    // attribute, and swapping them would change the expected text.
    std::stable_sort(rows.begin(), rows.end(), [](const QueryRow& a, const QueryRow& b) {
        return a.attribute > b.attribute;
    });
    EXPECT_EQ(jet::BuildQuerySql(GetParam().name, rows), GetParam().sql);
}

// GoogleTest accepts just letters, digits and underscores here and needs unique names within one
// instantiation.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EngineOutput, RebuiltText, testing::ValuesIn(kEngineCases), CaseName);
INSTANTIATE_TEST_SUITE_P(QueryTestDatabase, RebuiltText, testing::ValuesIn(kQueryTestCases),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(HiddenQuery, RebuiltText, testing::ValuesIn(kHiddenQueryCases), CaseName);

TEST(RebuiltText, StoredOrderNumbersWinOverRowOrder) {
    std::vector<QueryRow> rows = Query({Source("T"), Column("T.b"), Column("T.a")});
    // Index 0 is START and 1 is the source, so 2 and 3 are the columns T.b and T.a. Their numbers
    // 2 and 1 turn the list into T.a, T.b.
    rows[2].order = 2;
    rows[3].order = 1;
    EXPECT_EQ(jet::BuildQuerySql("q", rows), "SELECT T.a, T.b\r\nFROM T;\r\n");
}

TEST(RebuiltText, OptionsAndClausesInTheirPlaces) {
    // The first case sets 0x10 for TOP, 0x20 for PERCENT and 0x04 for the owner access line, and
    // shows that "D" and "d" both mean DESC. An external type gains brackets unless it has them,
    // and a missing path becomes ''. Options(3) on a union gives UNION where Options(1) gives
    // UNION ALL. A Text parameter of size 0 is written without a size.
    const Case cases[] = {
        {"TopPercentOwnerAccessDesc",
         Query({Options(0x10 | 0x20 | 0x04, "5"), Source("Order Details", "od"),
                Column("od.Qty", "Number"), OrderBy("od.Qty", "D"), OrderBy("od.ID", "d")}),
         "SELECT TOP 5 PERCENT od.Qty AS [Number]\r\nFROM [Order Details] AS od\r\n"
         "ORDER BY od.Qty DESC, od.ID DESC\r\nWITH OWNERACCESS OPTION;\r\n"},
        {"NoSourcesNoFromLine", Query({Column("Date()", "Today")}), "SELECT Date() AS Today;\r\n"},
        {"ExternalTargetAndSources",
         Query({Type(2, "Out", "C:\\data\\out.mdb"), Remote("C:\\in", "dBASE IV;"),
                Source("People"), Column("People.Name")}),
         "SELECT People.Name INTO Out IN 'C:\\data\\out.mdb'\r\nFROM People IN 'C:\\in' "
         "[dBASE IV;];\r\n"},
        {"AppendSelectWithStar",
         Query({Type(3, "Archive", {}, "[Excel 8.0;]"), Options(1), Source("Orders")}),
         "INSERT INTO Archive IN '' [Excel 8.0;]\r\nSELECT *\r\nFROM Orders;\r\n"},
        {"UnionDistinctOrdered",
         Query({Type(9), Options(3), Param("Forms!Sales by Year Dialog!BeginningDate", 8),
                UnionPart(1, "SELECT City FROM Customers\r\n"),
                UnionPart(2, "SELECT City FROM Suppliers"), OrderBy("City")}),
         "PARAMETERS Forms![Sales by Year Dialog]!BeginningDate DateTime;\r\n"
         "SELECT City FROM Customers\r\nUNION SELECT City FROM Suppliers\r\n"
         "ORDER BY City;\r\n"},
        {"ParameterTypeWords",
         Query({Param("a", 1), Param("b", 2), Param("c", 5), Param("d", 7), Param("e", 9),
                Param("f", 11), Param("g", 12), Param("h", 15), Param("i", 10, 0),
                Param("[Forms]![frmX]![ctl]", 10, 255), Column("1", "x")}),
         "PARAMETERS a Bit, b Byte, c Currency, d IEEEDouble, e Binary, f LongBinary, g Text, "
         "h Guid, i Text, [Forms]![frmX]![ctl] Text ( 255 );\r\nSELECT 1 AS x;\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jet::BuildQuerySql(c.name, c.rows), c.sql) << c.name;
    }
}

TEST(QueryTypeCode, ComesFromTheTypeRowAndDefaultsToSelect) {
    // With no type row the code falls back to 1, a select.
    EXPECT_EQ(jet::QueryTypeCode(Query({Source("T")})), 1);
    EXPECT_EQ(jet::QueryTypeCode(Query({Type(6), Source("T")})), 6);
}

// One broken set of rows and the words its error must contain.
struct Fault {
    const char* what;
    std::vector<QueryRow> rows;
    // Matched as a part of the error text, so the rest of the wording may change freely.
    const char* message;
};

TEST(MalformedRows, RaiseAnEngineErrorNamingTheQuery) {
    std::vector<QueryRow> noEnd = Query({Source("T")});
    // Query returns START, the source and END, so this removes just END; the erase below removes
    // just START.
    noEnd.pop_back();
    std::vector<QueryRow> noStart = Query({Source("T")});
    noStart.erase(noStart.begin());
    // Apart from the fault under test the rows are kept plausible, so that the expected error is
    // the one raised. For example, the join to 'V' has valid sources T and U and a valid join
    // type, and the two disagreeing joins are each valid alone.
    const Fault faults[] = {
        {"unknown attribute", Query({Row(12, 0)}), "unknown attribute 12"},
        {"missing END", noEnd, "END row is missing"},
        {"missing START", noStart, "START row is missing"},
        {"two WHERE rows", Query({Source("T"), Where("a"), Where("b")}), "more than one WHERE"},
        {"unknown type", Query({Type(10)}), "type code 10"},
        {"join names unknown table",
         Query({Source("T"), Source("U"), JoinRow(1, "T", "V", "T.a = V.a")}), "'V'"},
        {"unknown join type", Query({Source("T"), Source("U"), JoinRow(4, "T", "U", "T.a=U.a")}),
         "unknown type 4"},
        {"join types disagree",
         Query({Source("T"), Source("U"), JoinRow(1, "T", "U", "T.a=U.a"),
                JoinRow(2, "T", "U", "T.b=U.b")}),
         "different types"},
        {"crosstab without pivot", Query({Type(6), Source("T"), Column("Count(*)")}), "PIVOT"},
        {"union part missing", Query({Type(9), UnionPart(1, "SELECT 1")}), "union part"},
        {"TOP without count", Query({Options(0x10), Column("1")}), "TOP"},
        {"DDL without text", Query({Type(7)}), "SQL text is missing"},
        {"unknown parameter type", Query({Param("p", 16), Column("1")}), "'p'"},
        {"unknown sort direction", Query({Source("T"), OrderBy("T.a", "X")}), "direction 'X'"},
        {"derived table without alias", Query({Derived("SELECT 1", {})}), "no alias"},
        {"column without expression", Query({Source("T"), Row(6, 0, "alias")}), "column"},
        {"make-table without target", Query({Type(2), Source("T")}), "target"},
    };
    for (const Fault& fault : faults) {
        try {
            jet::BuildQuerySql("Broken Query", fault.rows);
            // Reached just when no error was raised. The failure is not fatal, so the remaining
            // faults still run.
            ADD_FAILURE() << fault.what << ": no error";
        } catch (const jet::EngineError& error) {
            const std::string message = error.what();
            // The query name must appear in quotes in the message, whichever rule was broken.
            EXPECT_NE(message.find("'Broken Query'"), std::string::npos) << message;
            EXPECT_NE(message.find(fault.message), std::string::npos)
                << fault.what << ": " << message;
        }
    }
}

} // namespace
