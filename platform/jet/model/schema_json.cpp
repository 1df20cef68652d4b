#include "jet/model/schema_json.h"

#include "jet/model/system_object.h"

namespace jet {

using nlohmann::ordered_json;

ordered_json FieldToJson(const Field& field) {
    ordered_json json = {{"name", field.name},
                         {"type", field.type},
                         {"size", field.size},
                         {"attributes", field.attributes},
                         {"required", field.required},
                         {"allowZeroLength", field.allowZeroLength},
                         {"defaultValue", field.defaultValue},
                         {"validationRule", field.validationRule},
                         {"validationText", field.validationText}};
    if (field.type == kDecimal) {
        json["precision"] = field.precision;
        json["scale"] = field.scale;
    }
    return json;
}

ordered_json IndexToJson(const Index& index) {
    return {{"name", index.name},         {"fields", IndexFieldsText(index.columns)},
            {"primary", index.primary},   {"unique", index.unique},
            {"required", index.required}, {"ignoreNulls", index.ignoreNulls},
            {"foreign", index.foreign}};
}

ordered_json RelationshipToJson(const Relationship& relationship) {
    const int32_t a = relationship.attributes;
    const char* join = (a & kRelationLeft) ? "left" : (a & kRelationRight) ? "right" : "inner";
    return {{"name", relationship.name},
            {"table", relationship.table},
            {"referencedTable", relationship.referencedTable},
            {"fields", relationship.fields},
            {"referencedFields", relationship.referencedFields},
            {"attributes", a},
            {"enforced", relationship.enforced()},
            {"cascadeUpdates", relationship.cascadeUpdates()},
            {"cascadeDeletes", relationship.cascadeDeletes()},
            {"oneToOne", relationship.oneToOne()},
            {"join", join}};
}

SchemaDump DumpSchema(Database& database, bool includeSystem) {
    SchemaDump dump;
    ordered_json& json = dump.json;
    json["name"] = database.Name();
    json["collatingOrder"] = database.CollatingOrder();
    json["listing"] = ordered_json::array();
    json["tables"] = ordered_json::array();
    json["queries"] = ordered_json::array();
    json["relationships"] = ordered_json::array();

    std::vector<TableListingRow> listing;
    try {
        listing = database.ListTables();
    } catch (const EngineError& error) {
        json["error"] = error.what();
        dump.complete = false;
        dump.failures.push_back({"the catalogue", error.what()});
        return dump;
    }
    for (const TableListingRow& row : listing)
        json["listing"].push_back(
            {{"name", row.name}, {"tableType", row.tableType}, {"attributes", row.attributes}});

    for (const TableListingRow& row : listing) {
        if (IsSystemObject(row) && !includeSystem)
            continue;
        ordered_json object{{"name", row.name}};
        try {
            if (row.tableType == kTableTypeQuery) {
                QueryDef query = database.OpenQueryDef(row.name);
                object["type"] = query.type;
                object["sql"] = query.sql;
            } else {
                TableDef table = database.TableDefs(row.name);
                object["fields"] = ordered_json::array();
                for (const Field& field : table.fields)
                    object["fields"].push_back(FieldToJson(field));
                object["indexes"] = ordered_json::array();
                for (const Index& index : table.indexes)
                    object["indexes"].push_back(IndexToJson(index));
            }
        } catch (const EngineError& error) {
            object["error"] = error.what();
            dump.complete = false;
            dump.failures.push_back(
                {(row.tableType == kTableTypeQuery ? "query '" : "table '") + row.name + "'",
                 error.what()});
        }
        json[row.tableType == kTableTypeQuery ? "queries" : "tables"].push_back(std::move(object));
    }
    try {
        for (const Relationship& relationship : database.Relationships())
            json["relationships"].push_back(RelationshipToJson(relationship));
    } catch (const EngineError& error) {
        json["relationshipsError"] = error.what();
        dump.complete = false;
    }
    return dump;
}

} // namespace jet
