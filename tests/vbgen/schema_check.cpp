#include "schema_check.h"

#include "jet/model/system_object.h"
#include "module_reader.h"

#include "jet/model/schema_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace vbgen::testing {

std::string RebuiltSql(std::string sql) {
    if (sql.ends_with(std::string("\r\n") + '\0'))
        sql.pop_back();
    if (sql.ends_with("\r\n"))
        sql.resize(sql.size() - 2);
    std::string text;
    for (std::size_t i = 0; i < sql.size(); ++i) {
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

std::string FieldTypeText(const nlohmann::ordered_json& field) {
    const int type = field["type"];
    const int attributes = field["attributes"];
    switch (type) {
    case 1:
        return "dbBoolean";
    case 2:
        return "dbByte";
    case 3:
        return "dbInteger";
    case 4:
        return (attributes & jet::kAutoIncrField) ? "dbCounter" : "dbLong";
    case 5:
        return "dbCurrency";
    case 6:
        return "dbSingle";
    case 7:
        return "dbDouble";
    case 8:
        return "dbDate";
    case 9:
        return "dbBinary";
    case 10:
        return (attributes & jet::kFixedField) ? "dbFixedText" : "dbText";
    case 11:
        return "dbLongBinary";
    case 12:
        return "dbMemo";
    case 15:
        return "dbGUID";
    case 16:
        return "dbBigInt";
    case 20:
        return "dbDecimal";
    case 101:
        return "dbAttachment";
    default:
        return "<Unknown Field Type>";
    }
}

std::string Flag(bool value) {
    return value ? "True" : "False";
}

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
        EXPECT_EQ(r.type, FieldTypeText(f));
        EXPECT_EQ(r.size, std::to_string(f["size"].get<long>()));
        EXPECT_EQ(r.required, Flag(f["required"]));
        EXPECT_EQ(r.allowZeroLength, Flag(f["allowZeroLength"]));
        EXPECT_EQ(r.defaultValue, f["defaultValue"]);
        EXPECT_EQ(r.validationRule, f["validationRule"]);
        EXPECT_EQ(r.validationText, f["validationText"]);
    }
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
    tableSteps.insert(tableSteps.end(), querySteps.begin(), querySteps.end());
    EXPECT_EQ(module.chain, tableSteps);
}

} // namespace vbgen::testing
