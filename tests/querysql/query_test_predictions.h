// The queries of the query test databases: their stored rows and the engine's text.
#pragma once

#include "query_rows.h"

#include <ostream>
#include <string>
#include <vector>

namespace querysql_test {

// Holds nine stored queries, from a plain select to data definition, each as rows together with
// the text expected for them. The rows come from the builders of query_rows.h, and a test can loop
// over the list or use it as parameters. Case, PrintTo and kQueryTestCases are also defined in
// query_cases.h in the same namespace, so a source file can include one of the two headers but not
// both. Within one program the two sets of definitions must stay identical, so a change here has
// to be made there as well.
struct Case {
    // Identifies the case in test output through PrintTo. Copies of a Case share the pointer, so
    // it must refer to text that lives as long as the program, as the literals below do.
    const char* name;
    // In SelectQuery the two join rows between Table3 and Table2 merge into one ON, with the col2
    // condition ahead of the col1 condition. In AppendQuery no join names Table3, so it stands
    // alone before the comma in FROM, and the target field col2 is kept twice. Options(0) adds
    // nothing to the text.
    std::vector<QueryRow> rows;
    // PassthroughQuery shows why lengths matter: the stored text is given as 37 characters, 36
    // visible ones and a closing NUL, and the expected text has just the 36. Without the explicit
    // length the string would stop before the NUL and the trimming would go untested. In
    // UnionQuery the first part has a UNION of its own, which is left as it is.
    std::string sql;
};

// Has to be in the same namespace as Case for GoogleTest to pick it up; otherwise a failure would
// show the bytes of the struct.
inline void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The queries of the query test databases (the same rows in every version), as the engine
// reports them.
inline const std::vector<Case> kQueryTestCases = {
    {"SelectQuery",
     Query({Type(1), Options(2), Source("Table1"), Source("Table2"), Source("Table3"),
            Column("Table1.*"), Column("Table2.col1"), Column("Table2.col2"), Column("Table3.col3"),
            JoinRow(2, "Table1", "Table3", "Table1.col1 = Table3.col1"),
            JoinRow(1, "Table3", "Table2", "Table3.col1 = Table2.col1"),
            JoinRow(1, "Table3", "Table2", "Table3.col1 = Table2.col2"),
            Where("(((Table2.col2)=\"foo\" Or (Table2.col2) In (\"buzz\",\"bazz\")))"),
            OrderBy("Table2.col1")}),
     "SELECT DISTINCT Table1.*, Table2.col1, Table2.col2, Table3.col3\r\n"
     "FROM (Table1 LEFT JOIN Table3 ON Table1.col1 = Table3.col1) INNER JOIN Table2 ON "
     "(Table3.col1 = Table2.col2) AND (Table3.col1 = Table2.col1)\r\n"
     "WHERE (((Table2.col2)=\"foo\" Or (Table2.col2) In (\"buzz\",\"bazz\")))\r\n"
     "ORDER BY Table2.col1;\r\n"},
    {"DeleteQuery",
     Query({Type(5), Options(0), Source("Table1"), Column("Table1.col1"), Column("Table1.col2"),
            Column("Table1.col3"), Where("(((Table1.col1)>\"blah\"))")}),
     "DELETE Table1.col1, Table1.col2, Table1.col3\r\nFROM Table1\r\n"
     "WHERE (((Table1.col1)>\"blah\"));\r\n"},
    {"AppendQuery",
     Query({Type(3, "Table3"), Source("Table3"), Source("Table1"), Source("Table2"),
            Assign("col2", "[Table1].[col2]"), Assign("col2", "[Table2].[col2]"),
            Assign("col3", "[Table2].[col3]"),
            JoinRow(1, "Table1", "Table2", "[Table1].[col1]=[Table2].[col1]")}),
     "INSERT INTO Table3 ( col2, col2, col3 )\r\n"
     "SELECT [Table1].[col2], [Table2].[col2], [Table2].[col3]\r\n"
     "FROM Table3, Table1 INNER JOIN Table2 ON [Table1].[col1]=[Table2].[col1];\r\n"},
    {"UpdateQuery",
     Query({Type(4), Param("User Name", 10), Options(0), Source("Table1"),
            Assign("Table1.col1", "\"foo\""), Assign("Table1.col2", "[Table2].[col3]"),
            Assign("[Table2].[col1]", "[User Name]"), Where("((([Table2].[col1]) Is Not Null))")}),
     "PARAMETERS [User Name] Text;\r\n"
     "UPDATE Table1 SET Table1.col1 = \"foo\", Table1.col2 = [Table2].[col3], [Table2].[col1] = "
     "[User Name]\r\n"
     "WHERE ((([Table2].[col1]) Is Not Null));\r\n"},
    {"MakeTableQuery",
     Query({Type(2, "Table4"), Options(0), Source("Table2"), Source("Table1"), Source("Table3"),
            Column("Max(Table2.col1)", "MaxOfcol1"), Column("Table2.col2"), Column("Table3.col2"),
            JoinRow(1, "Table2", "Table1", "Table2.col1 = Table1.col2"),
            JoinRow(3, "Table1", "Table3", "Table1.col2 = Table3.col3"), GroupBy("Table2.col2"),
            GroupBy("Table3.col2"),
            Having("(((Max(Table2.col1))=\"buzz\") AND ((Table2.col2)<>\"blah\"))")}),
     "SELECT Max(Table2.col1) AS MaxOfcol1, Table2.col2, Table3.col2 INTO Table4\r\n"
     "FROM (Table2 INNER JOIN Table1 ON Table2.col1 = Table1.col2) RIGHT JOIN Table3 ON "
     "Table1.col2 = Table3.col3\r\n"
     "GROUP BY Table2.col2, Table3.col2\r\n"
     "HAVING (((Max(Table2.col1))=\"buzz\") AND ((Table2.col2)<>\"blah\"));\r\n"},
    {"CrosstabQuery",
     Query({Type(6), Source("Table1"), Source("Table2"), Source("Table2", "Table2_1"),
            Column("Count([Table2].[col2])", "CountOfcol2", 0), Column("Table2_1.col1", {}, 2),
            Column("[Table2].[col3]", {}, 2), Column("Avg(Table2_1.col2)", "AvgOfcol2", 2),
            Column("[Table1].[col1]", {}, 1),
            JoinRow(1, "Table1", "Table2", "[Table1].[col1]=[Table2].[col1]"),
            JoinRow(1, "Table2", "Table2_1", "[Table2].[col1]=Table2_1.col3"),
            Where("((([Table1].[col1])>\"10\") And ((Table2_1.col1) Is Not Null) And "
                  "((Avg(Table2_1.col2))>\"10\"))"),
            GroupBy("Table2_1.col1", 2), GroupBy("[Table2].[col3]", 2),
            GroupBy("[Table1].[col1]", 1), OrderBy("[Table2].[col3]")}),
     "TRANSFORM Count([Table2].[col2]) AS CountOfcol2\r\n"
     "SELECT Table2_1.col1, [Table2].[col3], Avg(Table2_1.col2) AS AvgOfcol2\r\n"
     "FROM (Table1 INNER JOIN Table2 ON [Table1].[col1]=[Table2].[col1]) INNER JOIN Table2 AS "
     "Table2_1 ON [Table2].[col1]=Table2_1.col3\r\n"
     "WHERE ((([Table1].[col1])>\"10\") And ((Table2_1.col1) Is Not Null) And "
     "((Avg(Table2_1.col2))>\"10\"))\r\n"
     "GROUP BY Table2_1.col1, [Table2].[col3]\r\n"
     "ORDER BY [Table2].[col3]\r\n"
     "PIVOT [Table1].[col1];\r\n"},
    {"UnionQuery",
     Query({Type(9), Options(1),
            UnionPart(1, "Select Table1.col1, Table1.col2\r\nwhere Table1.col1 = "
                         "\"foo\"\r\nUNION\r\nSelect Table2.col1, Table2.col2\r\n"),
            UnionPart(2, "Select Table3.col1, Table3.col2\r\nwhere Table3.col3 > \"blah\"")}),
     "Select Table1.col1, Table1.col2\r\nwhere Table1.col1 = \"foo\"\r\nUNION\r\n"
     "Select Table2.col1, Table2.col2\r\nUNION ALL Select Table3.col1, Table3.col2\r\n"
     "where Table3.col3 > \"blah\";\r\n"},
    {"PassthroughQuery",
     Query({Type(8, "ODBC;", {}, std::string("ALTER TABLE Table4 DROP COLUMN col5;\0", 37))}),
     "ALTER TABLE Table4 DROP COLUMN col5;"},
    {"DataDefinitionQuery", Query({Type(7, {}, {}, "CREATE TABLE Table5 (col1 CHAR, col2 CHAR);")}),
     "CREATE TABLE Table5 (col1 CHAR, col2 CHAR);"},
};

} // namespace querysql_test
