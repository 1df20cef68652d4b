// Stored queries as rows, each with the text the engine reports for them.
#pragma once

#include "query_rows.h"

#include <ostream>
#include <string>
#include <vector>

namespace querysql_test {

// Pairs the stored rows of a query with the exact text expected from them, so that the same data
// can drive a direct rebuild from rows and a round trip through a database file. The lists below
// cover selects, joins, updates, appends, deletes, crosstabs, unions, and text that is passed on
// as stored. Rows are put together by the builders of query_rows.h, and tests hand name and rows
// to the code under test and compare the result with sql. The lists are inline constants, so
// source files that include this header share one object for each list.
struct Case {
    // Serves as the query's name and also as the suffix of the generated test name, so it must
    // hold just letters, digits and underscores and be unique within its list. The fixture test
    // puts all lists into one database and looks queries up by this name, so it should be unique
    // across the lists too. It is a bare pointer: give it a string literal, which outlives every
    // copy of the Case that the tests make.
    const char* name;
    // Includes the START and END rows that Query adds. Order within one attribute matters: in
    // TwoJoinTreesJoined the first two join rows build separate trees and the third connects them,
    // giving (Categories INNER JOIN Groups) LEFT JOIN (GroupToObjects LEFT JOIN Objects), with
    // table names shortened here. Two join rows for the same pair of tables become one ON with the
    // later condition first, as in CompoundConditionsInReverseRowOrder. In a crosstab, column flag
    // 0 goes to TRANSFORM, 2 to SELECT and 1 to PIVOT, and a GroupBy row with flag 1 stays out of
    // the GROUP BY line.
    std::vector<QueryRow> rows;
    // Spacing and line ends count. Lines end in \r\n and the text closes with ";\r\n", but
    // pass-through and data definition queries give their stored text with nothing added. A
    // derived table has two spaces before AS, a plain source one. Option bit 1 puts a star after
    // the named columns, as in "DELETE tblStockOutCause.evadibile, *", yet in a union it leads to
    // UNION ALL. Options(0x12, "15") combines 0x10 and 0x02 into DISTINCT TOP 15. Union parts keep
    // their own line breaks, so the blank line before UNION ALL in UnionPartsVerbatim comes from
    // the first part.
    std::string sql;
};

// GoogleTest finds this function through the namespace of Case, so it has to stay beside the
// struct. Without it a failing parameterized test would print the raw bytes of the object instead
// of a readable name. It is inline because several source files may include the header.
inline void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Texts the engine itself reported, next to the rows it had stored.
inline const std::vector<Case> kEngineCases = {
    {"JoinWithCriterion",
     Query({Type(1), Options(0), Source("people"), Source("color_lookup"),
            Column("people.full_name"), Column("color_lookup.color"),
            JoinRow(1, "color_lookup", "people", "color_lookup.id = people.favorite_color"),
            Where("(((color_lookup.color)=\"red\"))")}),
     "SELECT people.full_name, color_lookup.color\r\n"
     "FROM color_lookup INNER JOIN people ON color_lookup.id = people.favorite_color\r\n"
     "WHERE (((color_lookup.color)=\"red\"));\r\n"},
    {"ReservedAliasBracketed",
     Query({Source("tblStrings"), Source("tblTranslation"), Column("tblStrings.ID"),
            Column("[msgid] & \"|\" & [Context]", "Key"), Column("tblStrings.Context"),
            Column("tblStrings.msgid"), Column("tblTranslation.Translation"),
            Column("tblStrings.Comments"), Column("tblTranslation.Language"),
            JoinRow(2, "tblStrings", "tblTranslation", "tblStrings.ID = tblTranslation.StringID"),
            Where("(((tblTranslation.Language)=\"en_US\")) OR (((tblTranslation.Language) Is "
                  "Null))")}),
     "SELECT tblStrings.ID, [msgid] & \"|\" & [Context] AS [Key], tblStrings.Context, "
     "tblStrings.msgid, tblTranslation.Translation, tblStrings.Comments, "
     "tblTranslation.Language\r\n"
     "FROM tblStrings LEFT JOIN tblTranslation ON tblStrings.ID = tblTranslation.StringID\r\n"
     "WHERE (((tblTranslation.Language)=\"en_US\")) OR (((tblTranslation.Language) Is "
     "Null));\r\n"},
    {"TwoJoinTreesJoined",
     Query({Type(1), Source("MSysNavPaneGroups"), Source("MSysNavPaneGroupToObjects"),
            Source("MSysObjects"), Source("MSysNavPaneGroupCategories"),
            Column("MSysNavPaneGroupCategories.Name", "CategoryName"),
            Column("MSysNavPaneGroupToObjects.Id", "LinkID"),
            JoinRow(2, "MSysNavPaneGroupToObjects", "MSysObjects",
                    "MSysNavPaneGroupToObjects.ObjectID = MSysObjects.Id"),
            JoinRow(1, "MSysNavPaneGroupCategories", "MSysNavPaneGroups",
                    "MSysNavPaneGroupCategories.Id = MSysNavPaneGroups.GroupCategoryID"),
            JoinRow(2, "MSysNavPaneGroups", "MSysNavPaneGroupToObjects",
                    "MSysNavPaneGroups.Id = MSysNavPaneGroupToObjects.GroupID"),
            Where("(((MSysNavPaneGroups.Name) Is Not Null) AND "
                  "((MSysNavPaneGroupCategories.Type)=4))"),
            OrderBy("MSysNavPaneGroupCategories.Name"), OrderBy("MSysNavPaneGroups.Name"),
            OrderBy("MSysObjects.Type"), OrderBy("MSysObjects.Name")}),
     "SELECT MSysNavPaneGroupCategories.Name AS CategoryName, MSysNavPaneGroupToObjects.Id AS "
     "LinkID\r\n"
     "FROM (MSysNavPaneGroupCategories INNER JOIN MSysNavPaneGroups ON "
     "MSysNavPaneGroupCategories.Id = MSysNavPaneGroups.GroupCategoryID) LEFT JOIN "
     "(MSysNavPaneGroupToObjects LEFT JOIN MSysObjects ON MSysNavPaneGroupToObjects.ObjectID = "
     "MSysObjects.Id) ON MSysNavPaneGroups.Id = MSysNavPaneGroupToObjects.GroupID\r\n"
     "WHERE (((MSysNavPaneGroups.Name) Is Not Null) AND "
     "((MSysNavPaneGroupCategories.Type)=4))\r\n"
     "ORDER BY MSysNavPaneGroupCategories.Name, MSysNavPaneGroups.Name, MSysObjects.Type, "
     "MSysObjects.Name;\r\n"},
    {"RightNestedChain",
     Query({Type(1), Options(0), Source("MSysNavPaneGroups"), Source("MSysNavPaneGroupToObjects"),
            Source("MSysObjects"), Column("MSysNavPaneGroups.Name"),
            JoinRow(2, "MSysNavPaneGroupToObjects", "MSysObjects",
                    "MSysNavPaneGroupToObjects.ObjectID = MSysObjects.Id"),
            JoinRow(2, "MSysNavPaneGroups", "MSysNavPaneGroupToObjects",
                    "MSysNavPaneGroups.Id = MSysNavPaneGroupToObjects.GroupID"),
            OrderBy("MSysNavPaneGroups.Name"), OrderBy("MSysObjects.Type"),
            OrderBy("MSysObjects.Name")}),
     "SELECT MSysNavPaneGroups.Name\r\n"
     "FROM MSysNavPaneGroups LEFT JOIN (MSysNavPaneGroupToObjects LEFT JOIN MSysObjects ON "
     "MSysNavPaneGroupToObjects.ObjectID = MSysObjects.Id) ON MSysNavPaneGroups.Id = "
     "MSysNavPaneGroupToObjects.GroupID\r\n"
     "ORDER BY MSysNavPaneGroups.Name, MSysObjects.Type, MSysObjects.Name;\r\n"},
    {"CompoundConditionsInReverseRowOrder",
     Query({Source("qryStrings"), Source("tblTranslation"), Column("qryStrings.ID"),
            JoinRow(2, "qryStrings", "tblTranslation", "qryStrings.ID = tblTranslation.StringID"),
            JoinRow(2, "qryStrings", "tblTranslation",
                    "qryStrings.LanguageID = tblTranslation.Language")}),
     "SELECT qryStrings.ID\r\n"
     "FROM qryStrings LEFT JOIN tblTranslation ON (qryStrings.LanguageID = "
     "tblTranslation.Language) AND (qryStrings.ID = tblTranslation.StringID);\r\n"},
    {"ParametersWithSizesAndStarLast",
     Query({Param("park", 10, 255), Param("tgtYear", 3), Options(1), Source("tbl_Target_Species"),
            Column("tbl_Target_Species.*"), Column("tbl_Target_Species.Park_Code"),
            Column("tbl_Target_Species.Target_Year"), Where("park = [park]")}),
     "PARAMETERS park Text ( 255 ), tgtYear Short;\r\n"
     "SELECT tbl_Target_Species.*, tbl_Target_Species.Park_Code, "
     "tbl_Target_Species.Target_Year, *\r\n"
     "FROM tbl_Target_Species\r\n"
     "WHERE park = [park];\r\n"},
    {"UpdateKeepsSetOnItsLine",
     Query({Param("qid", 4), Param("sid", 4), Param("pct", 6), Type(4), Source("SurfaceCover"),
            Assign("PercentCover", "[pct]"), Where("Quadrat_ID = [qid] AND Surface_ID = [sid]")}),
     "PARAMETERS qid Long, sid Long, pct IEEESingle;\r\n"
     "UPDATE SurfaceCover SET PercentCover = [pct]\r\n"
     "WHERE Quadrat_ID = [qid] AND Surface_ID = [sid];\r\n"},
    {"UpdateDistinctRowOverJoin",
     Query({Type(4), Options(8), Source("TranscoInservice"), Source("Units"),
            Assign("Units.UnitEngineSerial", "[engine #]"),
            JoinRow(1, "TranscoInservice", "Units", "TranscoInservice.Unit = Units.Unit")}),
     "UPDATE DISTINCTROW TranscoInservice INNER JOIN Units ON TranscoInservice.Unit = "
     "Units.Unit SET Units.UnitEngineSerial = [engine #];\r\n"},
    {"AppendValues",
     Query({Param("RefTable", 10, 25), Param("RefID", 4), Param("ID", 4), Param("Activity", 10, 2),
            Param("ActionDate", 8), Type(3, "RecordAction"),
            Assign("ReferenceType", "[RefTable]", -32768),
            Assign("Reference_ID", "[RefID]", -32768), Assign("Contact_ID", "[ID]", -32768),
            Assign("Activity", "[Activity]", -32768),
            Assign("ActionDate", "[ActionDate]", -32768)}),
     "PARAMETERS RefTable Text ( 25 ), RefID Long, ID Long, Activity Text ( 2 ), ActionDate "
     "DateTime;\r\n"
     "INSERT INTO RecordAction ( ReferenceType, Reference_ID, Contact_ID, Activity, "
     "ActionDate )\r\n"
     "VALUES ([RefTable], [RefID], [ID], [Activity], [ActionDate]);\r\n"},
    {"DistinctTopAndDerivedTable",
     Query({Options(0x12, "15"), Derived("SELECT DISTINCT ParkCode FROM Plots", "mp"),
            Column("ParkCode"), Column("mp.LU_Code")}),
     "SELECT DISTINCT TOP 15 ParkCode, mp.LU_Code\r\n"
     "FROM (SELECT DISTINCT ParkCode FROM Plots)  AS mp;\r\n"},
    {"CrosstabWithAlias",
     Query({Type(6), Source("Quadrat_SurfaceCover", "sc"),
            Column("Min(sc.SurfaceCover_ID)", "MinOfSurfaceCover_ID", 0),
            Column("sc.Transect_ID", {}, 2), Column("sc.Quad_CoverID", {}, 1),
            GroupBy("sc.Transect_ID", 2), GroupBy("sc.Quad_CoverID", 1)}),
     "TRANSFORM Min(sc.SurfaceCover_ID) AS MinOfSurfaceCover_ID\r\n"
     "SELECT sc.Transect_ID\r\n"
     "FROM Quadrat_SurfaceCover AS sc\r\n"
     "GROUP BY sc.Transect_ID\r\n"
     "PIVOT sc.Quad_CoverID;\r\n"},
    {"UnionPartsVerbatim",
     Query({Type(9), Options(1), UnionPart(1, "SELECT *\r\nFROM OpenPOSupplyDetails\r\n\r\n"),
            UnionPart(2, "SELECT *\r\nFROM OpenMOSupplyDetails")}),
     "SELECT *\r\nFROM OpenPOSupplyDetails\r\n\r\nUNION ALL SELECT *\r\n"
     "FROM OpenMOSupplyDetails;\r\n"},
    {"MakeTableFromUnnamedDerivedTable",
     Query({Type(2, "temp_Update_Table"), Options(1),
            Derived("SELECT DISTINCT \r\nac.Unit_Code FROM ac", "%$##@_Alias")}),
     "SELECT * INTO temp_Update_Table\r\n"
     "FROM (SELECT DISTINCT \r\nac.Unit_Code FROM ac)  AS [%$##@_Alias];\r\n"},
    {"DeleteDistinctRow",
     Query({Type(5), Options(8), Source("zItemSub"), Source("DupsICs"), Column("zItemSub.*"),
            Column("zItemSub.CodeID"),
            JoinRow(1, "zItemSub", "DupsICs", "zItemSub.CodeID = DupsICs.CodeID"),
            Where("(((zItemSub.CodeID)=[DupsICs].[CodeID]))")}),
     "DELETE DISTINCTROW zItemSub.*, zItemSub.CodeID\r\n"
     "FROM zItemSub INNER JOIN DupsICs ON zItemSub.CodeID = DupsICs.CodeID\r\n"
     "WHERE (((zItemSub.CodeID)=[DupsICs].[CodeID]));\r\n"},
    {"DeleteColumnAndStar",
     Query({Type(5), Options(1), Source("tblStockOutCause"), Column("tblStockOutCause.evadibile")}),
     "DELETE tblStockOutCause.evadibile, *\r\nFROM tblStockOutCause;\r\n"},
};

// Hidden queries of forms: a subform link and a control's row source.
inline const std::vector<Case> kHiddenQueryCases = {
    {"SubformLinkQuery",
     Query({Param("__ID", 0), Options(9), Source("Ordrar-Detaljer", "Ordrar"),
            Where("([__ID] = [ID (Parent)])")}),
     "PARAMETERS __ID Value;\r\nSELECT DISTINCTROW *\r\nFROM [Ordrar-Detaljer] AS Ordrar\r\n"
     "WHERE ([__ID] = [ID (Parent)]);\r\n"},
    {"ThreeJoinsNestedRight",
     Query({Source("Kunder"), Source("Prislistor"), Source("Prislistor-Produkter"),
            Source("Produkter"), Column("Produkter.Namn"),
            JoinRow(1, "Kunder", "Prislistor", "Kunder.Prislista = Prislistor.Listnamn"),
            JoinRow(1, "Prislistor-Produkter", "Prislistor",
                    "[Prislistor-Produkter].Prislista = Prislistor.Listnamn"),
            JoinRow(1, "Produkter", "Prislistor-Produkter",
                    "Produkter.Namn = [Prislistor-Produkter].Produkt")}),
     "SELECT Produkter.Namn\r\n"
     "FROM Produkter INNER JOIN ([Prislistor-Produkter] INNER JOIN (Kunder INNER JOIN "
     "Prislistor ON Kunder.Prislista = Prislistor.Listnamn) ON [Prislistor-Produkter].Prislista "
     "= Prislistor.Listnamn) ON Produkter.Namn = [Prislistor-Produkter].Produkt;\r\n"},
};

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
