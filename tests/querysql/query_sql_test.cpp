// Stored queries rebuilt from their rows, compared byte for byte with the engine's text.
#include "jet/database.h"
#include "jet/querysql/query_sql.h"
#include "query_test_predictions.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace querysql_test;

// Texts the engine itself reported, next to the rows it had stored.
const Case kEngineCases[] = {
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
const Case kHiddenQueryCases[] = {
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

class RebuiltText : public testing::TestWithParam<Case> {};

TEST_P(RebuiltText, MatchesTheEngineByteForByte) {
    const Case& c = GetParam();
    EXPECT_EQ(jet::BuildQuerySql(c.name, c.rows), c.sql);
}

// The rows arrive in file order, which mixes attributes; only the order within one
// attribute carries meaning.
TEST_P(RebuiltText, DoesNotDependOnHowAttributesAreInterleaved) {
    std::vector<QueryRow> rows = GetParam().rows;
    std::stable_sort(rows.begin(), rows.end(), [](const QueryRow& a, const QueryRow& b) {
        return a.attribute > b.attribute;
    });
    EXPECT_EQ(jet::BuildQuerySql(GetParam().name, rows), GetParam().sql);
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EngineOutput, RebuiltText, testing::ValuesIn(kEngineCases), CaseName);
INSTANTIATE_TEST_SUITE_P(QueryTestDatabase, RebuiltText, testing::ValuesIn(kQueryTestCases),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(HiddenQuery, RebuiltText, testing::ValuesIn(kHiddenQueryCases), CaseName);

TEST(RebuiltText, StoredOrderNumbersWinOverRowOrder) {
    std::vector<QueryRow> rows = Query({Source("T"), Column("T.b"), Column("T.a")});
    rows[2].order = 2;
    rows[3].order = 1;
    EXPECT_EQ(jet::BuildQuerySql("q", rows), "SELECT T.a, T.b\r\nFROM T;\r\n");
}

TEST(RebuiltText, OptionsAndClausesInTheirPlaces) {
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
    EXPECT_EQ(jet::QueryTypeCode(Query({Source("T")})), 1);
    EXPECT_EQ(jet::QueryTypeCode(Query({Type(6), Source("T")})), 6);
}

struct Fault {
    const char* what;
    std::vector<QueryRow> rows;
    const char* message;
};

TEST(MalformedRows, RaiseAnEngineErrorNamingTheQuery) {
    std::vector<QueryRow> noEnd = Query({Source("T")});
    noEnd.pop_back();
    std::vector<QueryRow> noStart = Query({Source("T")});
    noStart.erase(noStart.begin());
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
            ADD_FAILURE() << fault.what << ": no error";
        } catch (const jet::EngineError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("'Broken Query'"), std::string::npos) << message;
            EXPECT_NE(message.find(fault.message), std::string::npos)
                << fault.what << ": " << message;
        }
    }
}

} // namespace
