// The shop database used across the generator tests: a table Customers and a stored
// query Top Customers, as an in-memory database with its Tables list.
#pragma once

#include "vbgen/module_writer.h"
#include "vector_table_list.h"

#include "jet/model/memory_database.h"

#include <optional>

namespace vbgen::testing {

inline jet::Field MakeField(std::string name, int16_t type, int32_t size,
                            int32_t attributes = jet::kVariableField) {
    jet::Field field;
    field.name = std::move(name);
    field.type = type;
    field.size = size;
    field.attributes = attributes;
    return field;
}

// A text field with a default value, a validation rule and a validation text.
inline jet::Field TextField(std::string name, int32_t size, std::string defaultValue,
                            std::string validationRule, std::string validationText) {
    jet::Field field = MakeField(std::move(name), jet::kText, size);
    field.defaultValue = std::move(defaultValue);
    field.validationRule = std::move(validationRule);
    field.validationText = std::move(validationText);
    return field;
}

inline jet::Index MakeIndex(std::string name, std::string fields, bool primary, bool unique,
                            bool foreign = false) {
    jet::Index index;
    index.name = std::move(name);
    index.columns = jet::ParseIndexFieldsText(fields);
    index.primary = primary;
    index.unique = unique;
    index.foreign = foreign;
    return index;
}

inline jet::TableDef CustomersTable() {
    jet::Field name = MakeField("Name", jet::kText, 40);
    name.required = true;
    return {"Customers",
            {MakeField("CustID", jet::kLong, 4, jet::kFixedField | jet::kAutoIncrField), name},
            {MakeIndex("PrimaryKey", "+CustID", true, true)}};
}

inline jet::QueryDef TopCustomersQuery() {
    return {"Top Customers", 1, "SELECT * FROM Customers\r\nWHERE CustID > 100;\r\n"};
}

// A database, its list and settings; Generate() runs the generator over them. The
// selection is everything unless a test sets one.
struct Shop {
    Shop() {
        Reopen("C:\\DATA\\SHOP.MDB", 1033);
        settings.useDbcreateBas = true;
    }

    // The same objects in a database of another name and collating order.
    void Reopen(const std::string& name, int32_t collatingOrder) {
        database = jet::MemoryDatabase(name, collatingOrder);
        database.AddTable(CustomersTable());
        database.AddQuery(TopCustomersQuery());
    }

    ModuleSource Source() {
        if (!selection)
            selection = tables.AllSelected();
        return {database, tables, *selection, settings, today};
    }
    GeneratedModule Generate() { return GenerateModule(Source()); }

    jet::MemoryDatabase database;
    VectorTableList tables{
        {{"Customers", browser::kItemTable}, {"Top Customers", browser::kItemQuery}}};
    std::optional<browser::Selection> selection;
    settings::GenerationSettings settings;
    std::string today = "3/15/96";
};

} // namespace vbgen::testing
