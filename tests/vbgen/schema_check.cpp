#include "schema_check.h"

#include "module_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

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

std::string FieldTypeText(const jet::Field& field) {
    const bool counter = field.type == jet::kLong && (field.attributes & jet::kAutoIncrField);
    const bool fixed = field.type == jet::kText && (field.attributes & jet::kFixedField);
    switch (field.type) {
    case 1:
        return "dbBoolean";
    case 2:
        return "dbByte";
    case 3:
        return "dbInteger";
    case 4:
        return counter ? "dbCounter" : "dbLong";
    case 5:
        return "dbCurrency";
    case 6:
        return "dbSingle";
    case 7:
        return "dbDouble";
    case 8:
        return "dbDate";
    case 10:
        return fixed ? "dbFixedText" : "dbText";
    case 11:
        return "dbLongBinary";
    case 12:
        return "dbMemo";
    default:
        return "<Unknown Field Type>";
    }
}

std::string Flag(bool value) {
    return value ? "True" : "False";
}

void ExpectTable(const ReadObject& read, const jet::TableDef& table) {
    EXPECT_TRUE(read.isTable);
    EXPECT_EQ(read.name, table.name);
    ASSERT_EQ(read.fields.size(), table.fields.size()) << table.name;
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        const jet::Field& f = table.fields[i];
        const ReadField& r = read.fields[i];
        SCOPED_TRACE(table.name + "." + f.name);
        EXPECT_EQ(r.name, f.name);
        EXPECT_EQ(r.type, FieldTypeText(f));
        EXPECT_EQ(r.size, std::to_string(f.size));
        EXPECT_EQ(r.required, Flag(f.required));
        EXPECT_EQ(r.allowZeroLength, Flag(f.allowZeroLength));
        EXPECT_EQ(r.defaultValue, f.defaultValue);
        EXPECT_EQ(r.validationRule, f.validationRule);
        EXPECT_EQ(r.validationText, f.validationText);
    }
    std::size_t next = 0;
    std::size_t foreign = 0;
    for (const jet::Index& index : table.indexes) {
        SCOPED_TRACE(table.name + " index " + index.name);
        if (index.foreign) {
            ++foreign;
            continue;
        }
        ASSERT_LT(next, read.indexes.size());
        const ReadIndex& r = read.indexes[next++];
        EXPECT_EQ(r.name, index.name);
        EXPECT_EQ(r.fields, index.fields);
        EXPECT_EQ(r.primary, index.primary ? "idxPrimary" : "idxNonPrimary");
        EXPECT_EQ(r.unique, index.unique ? "idxUnique" : "idxNonUnique");
    }
    EXPECT_EQ(next, read.indexes.size()) << table.name;
    EXPECT_EQ(foreign, read.foreignKeys.size()) << table.name;
}

} // namespace

void ExpectModuleDescribes(const std::string& moduleBytes, jet::Database& database,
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
        if (static_cast<int16_t>(tables.ItemData(i)) == 0) {
            tableSteps.push_back(read.function);
            ExpectTable(read, database.TableDefs(name));
        } else {
            querySteps.push_back(read.function);
            EXPECT_FALSE(read.isTable);
            EXPECT_EQ(read.name, name);
            EXPECT_EQ(read.sql, RebuiltSql(database.OpenQueryDef(name).sql)) << name;
        }
    }
    EXPECT_EQ(next, module.objects.size());
    tableSteps.insert(tableSteps.end(), querySteps.begin(), querySteps.end());
    EXPECT_EQ(module.chain, tableSteps);
}

} // namespace vbgen::testing
