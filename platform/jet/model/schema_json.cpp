#include "jet/model/schema_json.h"

#include "jet/model/system_object.h"

#include <cstring>
#include <stdexcept>

namespace jet {

using nlohmann::ordered_json;

namespace {

// Jet data types of property values.
constexpr uint8_t kValueBoolean = 1;
constexpr uint8_t kValueByte = 2;
constexpr uint8_t kValueInteger = 3;
constexpr uint8_t kValueLong = 4;
constexpr uint8_t kValueCurrency = 5;
constexpr uint8_t kValueSingle = 6;
constexpr uint8_t kValueDouble = 7;
constexpr uint8_t kValueDate = 8;
constexpr uint8_t kValueText = 10;
constexpr uint8_t kValueMemo = 12;

// The stored size of a number of that type, or 0 for other types.
std::size_t NumberSize(uint8_t type) {
    switch (type) {
    case kValueBoolean:
    case kValueByte:
        return 1;
    case kValueInteger:
        return 2;
    case kValueLong:
    case kValueSingle:
        return 4;
    case kValueCurrency:
    case kValueDouble:
    case kValueDate:
        return 8;
    default:
        return 0;
    }
}

bool IsFloat(uint8_t type) {
    return type == kValueSingle || type == kValueDouble || type == kValueDate;
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string FromHex(const std::string& hex, const std::string& what) {
    auto digit = [&](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        throw std::invalid_argument(what + ": the value is not hexadecimal bytes.");
    };
    if (hex.size() % 2)
        throw std::invalid_argument(what + ": the value is not hexadecimal bytes.");
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        out += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    return out;
}

// Little-endian bytes of an integer.
std::string IntegerBytes(int64_t value, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i)
        out += static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
    return out;
}

int64_t BytesInteger(const std::string& bytes) {
    uint64_t v = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    // Sign-extend from the stored size; Byte is unsigned.
    if (bytes.size() < 8 && bytes.size() > 1 && (v >> (8 * bytes.size() - 1)) & 1)
        v |= ~uint64_t(0) << (8 * bytes.size());
    return static_cast<int64_t>(v);
}

ordered_json ValueToJson(const Property& p) {
    if (p.type == kValueText || p.type == kValueMemo)
        return p.value;
    std::size_t size = NumberSize(p.type);
    if (size == 0 || p.value.size() != size)
        return Hex(p.value);
    if (p.type == kValueBoolean && static_cast<unsigned char>(p.value[0]) <= 1)
        return p.value[0] != 0;
    if (p.type == kValueBoolean)
        return Hex(p.value);
    if (p.type == kValueSingle) {
        float f;
        std::memcpy(&f, p.value.data(), 4);
        return f;
    }
    if (IsFloat(p.type)) {
        double d;
        std::memcpy(&d, p.value.data(), 8);
        return d;
    }
    if (p.type == kValueByte)
        return static_cast<unsigned char>(p.value[0]);
    return BytesInteger(p.value);
}

std::string ValueFromJson(uint8_t type, const nlohmann::json& value, const std::string& what) {
    if (type == kValueText || type == kValueMemo) {
        if (!value.is_string())
            throw std::invalid_argument(what + ": a Text or Memo value must be a string.");
        return value.get<std::string>();
    }
    if (value.is_string())
        return FromHex(value.get<std::string>(), what);
    std::size_t size = NumberSize(type);
    if (type == kValueBoolean && value.is_boolean())
        return std::string(1, value.get<bool>() ? '\x01' : '\x00');
    if (type == kValueSingle && value.is_number()) {
        float f = value.get<float>();
        return std::string(reinterpret_cast<const char*>(&f), 4);
    }
    if (IsFloat(type) && value.is_number()) {
        double d = value.get<double>();
        return std::string(reinterpret_cast<const char*>(&d), 8);
    }
    if (size != 0 && type != kValueBoolean && value.is_number_integer())
        return IntegerBytes(value.get<int64_t>(), size);
    throw std::invalid_argument(what + ": the value does not fit the property's type " +
                                std::to_string(type) + ".");
}

ordered_json PropertiesToJson(const std::vector<Property>& properties) {
    ordered_json out = ordered_json::array();
    for (const Property& p : properties)
        out.push_back(PropertyToJson(p));
    return out;
}

} // namespace

ordered_json PropertyToJson(const Property& property) {
    return {{"name", property.name},
            {"type", property.type},
            {"ddl", property.ddl},
            {"value", ValueToJson(property)}};
}

Property PropertyFromJson(const nlohmann::json& json, const std::string& what) {
    if (!json.is_object() || !json.contains("name") || !json["name"].is_string() ||
        !json.contains("type") || !json["type"].is_number_integer() || !json.contains("value"))
        throw std::invalid_argument(what +
                                    ": a property needs a \"name\", a \"type\" and a \"value\".");
    for (auto it = json.begin(); it != json.end(); ++it)
        if (it.key() != "name" && it.key() != "type" && it.key() != "ddl" && it.key() != "value")
            throw std::invalid_argument(what + ": unknown member \"" + it.key() +
                                        "\" of a property.");
    Property p;
    p.name = json["name"].get<std::string>();
    int64_t type = json["type"].get<int64_t>();
    if (type < 0 || type > 255)
        throw std::invalid_argument(what + ": property '" + p.name + "' has type " +
                                    std::to_string(type) + ", outside 0..255.");
    p.type = static_cast<uint8_t>(type);
    if (json.contains("ddl")) {
        if (!json["ddl"].is_boolean())
            throw std::invalid_argument(what + ": \"ddl\" of property '" + p.name +
                                        "' must be true or false.");
        p.ddl = json["ddl"].get<bool>();
    }
    p.value = ValueFromJson(p.type, json["value"], what + ", property '" + p.name + "'");
    return p;
}

ordered_json QueryRowToJson(const QueryRow& row) {
    ordered_json out{{"attribute", row.attribute}, {"flag", row.flag}};
    out["name1"] = row.name1 ? ordered_json(*row.name1) : ordered_json();
    out["name2"] = row.name2 ? ordered_json(*row.name2) : ordered_json();
    out["expression"] = row.expression ? ordered_json(*row.expression) : ordered_json();
    out["order"] = row.order ? ordered_json(*row.order) : ordered_json();
    out["extra"] = row.extra ? ordered_json(*row.extra) : ordered_json();
    return out;
}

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
    json["collatingOrder"] = field.collatingOrder;
    json["unicodeCompression"] = field.unicodeCompression;
    json["properties"] = PropertiesToJson(field.properties);
    // Calculated fields (ACE) alone have an expression.
    if (!field.expression.empty())
        json["expression"] = field.expression;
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
    json["format"] = kSchemaJsonFormat;
    json["name"] = database.Name();
    json["collatingOrder"] = database.CollatingOrder();
    // Read after the objects, so that a reader that fails on everything names them first.
    json["properties"] = ordered_json::array();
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
                object["rows"] = ordered_json::array();
                for (const QueryRow& queryRow : query.rows)
                    object["rows"].push_back(QueryRowToJson(queryRow));
            } else {
                TableDef table = database.TableDefs(row.name);
                object["fields"] = ordered_json::array();
                for (const Field& field : table.fields)
                    object["fields"].push_back(FieldToJson(field));
                object["indexes"] = ordered_json::array();
                for (const Index& index : table.indexes)
                    object["indexes"].push_back(IndexToJson(index));
                object["properties"] = PropertiesToJson(table.properties);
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
    try {
        json["properties"] = PropertiesToJson(database.Properties());
    } catch (const EngineError& error) {
        json["properties"] = {{"error", error.what()}};
        dump.complete = false;
    }
    return dump;
}

} // namespace jet
