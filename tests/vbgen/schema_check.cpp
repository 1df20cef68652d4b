/*
 * Compares a generated module, read back into objects, with the JSON schema of its source and
 * reports differences through GoogleTest. ExpectModuleDescribes walks the selected items of the
 * list and the module's objects in step, so both must have the same order; each item's schema
 * object is then found by name. Tables go on to ExpectTable, while the SQL of a query is compared
 * with what RebuiltSql makes of the stored text. The functions met on the way are kept in two
 * lists, which joined must equal the module's call chain. ListFromSchema builds a list to walk
 * from the same schema.
 */
#include "schema_check.h"

#include "jet/model/system_object.h"
#include "module_reader.h"

#include "jet/model/schema_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace vbgen::testing {

// Example: "A\r\nB\r\n" loses its last break, the inner one turns into a blank, and the closing
// blank gives "A B ". An empty text gives a single blank.
std::string RebuiltSql(std::string sql) {
    // The NUL goes just when a line break stands before it, and must go first so that the next
    // test sees that break at the end. The needle is built as a std::string because a plain
    // literal would end at its NUL.
    if (sql.ends_with(std::string("\r\n") + '\0'))
        sql.pop_back();
    // One break is cut, no more: a text ending in two keeps the first, which becomes a blank of
    // its own.
    if (sql.ends_with("\r\n"))
        sql.resize(sql.size() - 2);
    std::string text;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        // At the last character compare() sees one character, so a lone CR there is copied as it
        // is.
        if (sql.compare(i, 2, "\r\n") == 0) {
            text += ' ';
            ++i;
        } else {
            text += sql[i];
        }
    }
    return text + ' ';
}

namespace {

// DAO's DataTypeEnum as its documentation lists it, read from the module's side: the value
// of each constant the module may name. dbCounter and dbFixedText are no DAO types; they
// stand for a Long with the auto-increment attribute and a Text with the fixed attribute.
struct ModuleType {
    int type;
    int attribute; // the attribute the name implies, 0 for none
};
// Looked up by name, since a code does not tell the name: 4 is both dbLong and dbCounter, 10 both
// dbText and dbFixedText.
const std::map<std::string, ModuleType>& DaoTypeValues() {
    static const std::map<std::string, ModuleType> values = {
        {"dbBoolean", {1, 0}},
        {"dbByte", {2, 0}},
        {"dbInteger", {3, 0}},
        {"dbLong", {4, 0}},
        {"dbCounter", {4, 16}},
        {"dbCurrency", {5, 0}},
        {"dbSingle", {6, 0}},
        {"dbDouble", {7, 0}},
        {"dbDate", {8, 0}},
        {"dbBinary", {9, 0}},
        {"dbText", {10, 0}},
        {"dbFixedText", {10, 1}},
        {"dbLongBinary", {11, 0}},
        {"dbMemo", {12, 0}},
        {"dbGUID", {15, 0}},
        {"dbBigInt", {16, 0}},
        {"dbVarBinary", {17, 0}},
        {"dbChar", {18, 0}},
        {"dbNumeric", {19, 0}},
        {"dbDecimal", {20, 0}},
        {"dbFloat", {21, 0}},
        {"dbTime", {22, 0}},
        {"dbTimeStamp", {23, 0}},
        {"dbAttachment", {101, 0}},
        {"dbComplexByte", {102, 0}},
        {"dbComplexInteger", {103, 0}},
        {"dbComplexLong", {104, 0}},
        {"dbComplexSingle", {105, 0}},
        {"dbComplexDouble", {106, 0}},
        {"dbComplexGUID", {107, 0}},
        {"dbComplexDecimal", {108, 0}},
        {"dbComplexText", {109, 0}},
    };
    return values;
}

// The module's type name for a field agrees with its type code and attributes.
void ExpectModuleType(const std::string& name, const nlohmann::ordered_json& field) {
    const int type = field["type"];
    const int attributes = field["attributes"];
    const auto found = DaoTypeValues().find(name);
    if (found == DaoTypeValues().end()) {
        EXPECT_EQ(name, "<Unknown Field Type>") << "type " << type;
        return;
    }
    EXPECT_EQ(found->second.type, type) << name;
    // A Long is dbCounter exactly when it increments by itself; a Text is dbFixedText
    // exactly when it has a fixed length.
    if (type == 4) {
        EXPECT_EQ(found->second.attribute == 16, (attributes & jet::kAutoIncrField) != 0) << name;
    }
    if (type == 10) {
        EXPECT_EQ(found->second.attribute == 1, (attributes & jet::kFixedField) != 0) << name;
    }
}

std::string Flag(bool value) {
    return value ? "True" : "False";
}

// Returns the first object of exactly this name, or null. The pointer leads into schema and lasts
// as long as it does; schema must have the key kind, as operator[] on a const json cannot add it.
const nlohmann::ordered_json* FindObject(const nlohmann::ordered_json& schema, const char* kind,
                                         const std::string& name) {
    for (const auto& object : schema[kind]) {
        if (object["name"] == name)
            return &object;
    }
    return nullptr;
}

void ExpectTable(const ReadObject& read, const nlohmann::ordered_json& table) {
    const std::string tableName = table["name"];
    EXPECT_TRUE(read.isTable);
    EXPECT_EQ(read.name, tableName);
    const auto& fields = table["fields"];
    ASSERT_EQ(read.fields.size(), fields.size()) << tableName;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        const ReadField& r = read.fields[i];
        SCOPED_TRACE(tableName + "." + f["name"].get<std::string>());
        EXPECT_EQ(r.name, f["name"]);
        ExpectModuleType(r.type, f);
        EXPECT_EQ(r.size, std::to_string(f["size"].get<long>()));
        EXPECT_EQ(r.required, Flag(f["required"]));
        EXPECT_EQ(r.allowZeroLength, Flag(f["allowZeroLength"]));
        EXPECT_EQ(r.defaultValue, f["defaultValue"]);
        EXPECT_EQ(r.validationRule, f["validationRule"]);
        EXPECT_EQ(r.validationText, f["validationText"]);
    }
    // Foreign indexes are matched by number alone, the others by position among themselves: with
    // indexes A, foreign B, C, the module's indexes[0] must be A, indexes[1] C, and foreignKeys
    // must hold one entry.
    std::size_t next = 0;
    std::size_t foreign = 0;
    for (const auto& index : table["indexes"]) {
        SCOPED_TRACE(tableName + " index " + index["name"].get<std::string>());
        if (index["foreign"]) {
            ++foreign;
            continue;
        }
        ASSERT_LT(next, read.indexes.size());
        const ReadIndex& r = read.indexes[next++];
        EXPECT_EQ(r.name, index["name"]);
        EXPECT_EQ(r.fields, index["fields"]);
        EXPECT_EQ(r.primary, index["primary"] ? "idxPrimary" : "idxNonPrimary");
        EXPECT_EQ(r.unique, index["unique"] ? "idxUnique" : "idxNonUnique");
    }
    EXPECT_EQ(next, read.indexes.size()) << tableName;
    EXPECT_EQ(foreign, read.foreignKeys.size()) << tableName;
}

} // namespace

VectorTableList ListFromSchema(const nlohmann::ordered_json& schema) {
    VectorTableList list;
    for (const auto& row : schema["listing"]) {
        // The cast lets the mask work on plain bits, also where the top bit makes the attributes a
        // negative number.
        if (static_cast<uint32_t>(row["attributes"].get<int32_t>()) & jet::kSystemObjectMask)
            continue;
        const std::string name = row["name"];
        const bool query = row["tableType"] == jet::kTableTypeQuery;
        const auto* object = FindObject(schema, query ? "queries" : "tables", name);
        const bool readable = object && !object->contains("error");
        list.items.push_back({name, query ? browser::kItemQuery : browser::kItemTable, readable});
    }
    return list;
}

void ExpectModuleDescribes(const std::string& moduleBytes, jet::Database& database,
                           const browser::TableList& tables) {
    ExpectModuleDescribes(moduleBytes, jet::DumpSchema(database, false).json, tables);
}

void ExpectModuleDescribes(const std::string& moduleBytes, const nlohmann::ordered_json& schema,
                           const browser::TableList& tables) {
    ReadModule module;
    try {
        module = ReadModuleBytes(moduleBytes);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
        return;
    }
    for (const std::string& line : module.lines) {
        // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are left out, so "é"
        // (C3 A9) counts as one.
        const auto width =
            std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
        EXPECT_LE(width, 1023) << line.substr(0, 60);
    }
    std::size_t next = 0;
    std::vector<std::string> tableSteps;
    std::vector<std::string> querySteps;
    for (int i = 0; i < tables.Count(); ++i) {
        if (!tables.Selected(i))
            continue;
        // Items not selected use up no object, so next counts the selected ones. The test also
        // keeps a short module from being read past its end.
        ASSERT_LT(next, module.objects.size());
        const ReadObject& read = module.objects[next++];
        const std::string name = tables.Text(i);
        const bool isTable = static_cast<int16_t>(tables.ItemData(i)) == 0;
        const auto* object = FindObject(schema, isTable ? "tables" : "queries", name);
        ASSERT_TRUE(object && !object->contains("error")) << name;
        if (isTable) {
            tableSteps.push_back(read.function);
            ExpectTable(read, *object);
        } else {
            querySteps.push_back(read.function);
            EXPECT_FALSE(read.isTable);
            EXPECT_EQ(read.name, name);
            EXPECT_EQ(read.sql, RebuiltSql((*object)["sql"])) << name;
        }
    }
    EXPECT_EQ(next, module.objects.size());
    // Visual Basic needs each function name once, without regard to letter case.
    std::set<std::string> functions;
    for (const ReadObject& read : module.objects) {
        std::string key = read.function;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(functions.insert(key).second) << read.function;
    }
    // Objects stand in list order, the chain calls tables first: for a list of query Q, then table
    // T the objects are Q, T and the chain is T, Q.
    tableSteps.insert(tableSteps.end(), querySteps.begin(), querySteps.end());
    EXPECT_EQ(module.chain, tableSteps);
}

} // namespace vbgen::testing
