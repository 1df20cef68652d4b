/*
 * Turns a database's schema into JSON in two ways that share one member order: DumpSchema builds a
 * tree in memory, and WriteSchema streams the text through a JsonWriter to a sink. Both read the
 * listing first and give up if that fails; after it, an EngineError from one object, the
 * properties or the relationships is recorded in the output and reading goes on. FormOf decides
 * for both how a property value appears, and PropertyFromJson reads such a property back. A member
 * added or moved in a tree function has to change in its Write counterpart too.
 */
#include "jet/model/schema_json.h"

#include "jet/model/json_writer.h"
#include "jet/model/system_object.h"

#include <algorithm>
#include <optional>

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
    // A size of 0 makes FormOf show the value in hexadecimal and makes ValueFromJson refuse a
    // plain number for it.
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

// Reverses Hex and takes upper-case digits as well: "0aFF" gives the bytes 0A and FF. The
// parameter what names the place in the message of the std::invalid_argument thrown for bad input.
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
    // Checked before the loop, which reads digits in pairs and would otherwise step past the last
    // one. An empty text passes and gives no bytes.
    if (hex.size() % 2)
        throw std::invalid_argument(what + ": the value is not hexadecimal bytes.");
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        out += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    return out;
}

// Little-endian bytes of an integer.
std::string IntegerBytes(int64_t value, std::size_t size) {
    // The lowest byte comes first and negative numbers keep their two's complement form: -2 in 2
    // bytes gives FE FF, 258 gives 02 01.
    std::string out;
    for (std::size_t i = 0; i < size; ++i)
        out += static_cast<char>(static_cast<uint64_t>(value) >> (8 * i));
    return out;
}

// Reverses IntegerBytes for up to 8 bytes; a longer string would shift by 64 bits or more, which
// is undefined. FormOf lets through values of exactly the stored size, so the callers stay in
// range. The two bytes FE FF make 0xFFFE, bit 15 is set, and filling the upper bits gives -2.
// Eight bytes need no filling.
int64_t BytesInteger(const std::string& bytes) {
    uint64_t v = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    // Sign-extend from the stored size; Byte is unsigned.
    if (bytes.size() < 8 && bytes.size() > 1 && (v >> (8 * bytes.size() - 1)) & 1)
        v |= ~uint64_t(0) << (8 * bytes.size());
    return static_cast<int64_t>(v);
}

// How a property's value is shown: the text, its bytes in hexadecimal, or a number.
enum class ValueForm { kText, kHex, kBoolean, kFloat, kByte, kInteger };

// Picks a number or a boolean only when the bytes fit the type exactly, and hexadecimal otherwise,
// so that odd values are shown whole rather than misread. A Long with 3 bytes, for one, comes out
// as 6 hexadecimal digits. ValueToJson and WriteValue both switch on the result and rely on the
// size having been checked here.
ValueForm FormOf(const Property& p) {
    if (p.type == kValueText || p.type == kValueMemo)
        return ValueForm::kText;
    std::size_t size = NumberSize(p.type);
    if (size == 0 || p.value.size() != size)
        return ValueForm::kHex;
    // A boolean byte other than 0 or 1 is kept as hexadecimal: FF shows as "ff", since true would
    // lose the stored byte.
    if (p.type == kValueBoolean)
        return static_cast<unsigned char>(p.value[0]) <= 1 ? ValueForm::kBoolean : ValueForm::kHex;
    if (IsFloat(p.type))
        return ValueForm::kFloat;
    if (p.type == kValueByte)
        return ValueForm::kByte;
    return ValueForm::kInteger;
}

// A Single, Double or Date value, as the double the JSON holds.
double FloatValue(const Property& p) {
    // The bytes are copied because a string's buffer need not be aligned for a number, and reading
    // it through a cast pointer would be undefined. They are taken in the machine's own byte
    // order.
    if (p.type == kValueSingle) {
        float f;
        std::memcpy(&f, p.value.data(), 4);
        // Widening keeps the stored value exactly, so a Single of 0.1 appears as
        // 0.10000000149011612.
        return f;
    }
    double d;
    std::memcpy(&d, p.value.data(), 8);
    return d;
}

ordered_json ValueToJson(const Property& p) {
    switch (FormOf(p)) {
    case ValueForm::kText:
        return p.value;
    case ValueForm::kHex:
        return Hex(p.value);
    case ValueForm::kBoolean:
        return p.value[0] != 0;
    case ValueForm::kFloat:
        return FloatValue(p);
    case ValueForm::kByte:
        return static_cast<unsigned char>(p.value[0]);
    case ValueForm::kInteger:
        break;
    }
    return BytesInteger(p.value);
}

// Builds the stored bytes from what ValueToJson wrote. The order of the tests matters: Text and
// Memo take their string as it is, while for the other types a string means hexadecimal bytes.
// Those are not checked against the type's size, so a value shown in hexadecimal because its size
// was odd comes back unchanged.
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
    // Byte, Integer, Long and Currency get here. A number with a fraction, or a number for a
    // Boolean or a type without a size, falls through to the error.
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
    // The order of the tests is a precondition of the lookups: operator[] on a const json is
    // undefined for a missing key, so contains comes first.
    if (!json.is_object() || !json.contains("name") || !json["name"].is_string() ||
        !json.contains("type") || !json["type"].is_number_integer() || !json.contains("value"))
        throw std::invalid_argument(what +
                                    ": a property needs a \"name\", a \"type\" and a \"value\".");
    // A misspelt member is refused here rather than dropped: "DDL" would otherwise leave the flag
    // at its default unnoticed.
    for (auto it = json.begin(); it != json.end(); ++it)
        if (it.key() != "name" && it.key() != "type" && it.key() != "ddl" && it.key() != "value")
            throw std::invalid_argument(what + ": unknown member \"" + it.key() +
                                        "\" of a property.");
    Property p;
    p.name = json["name"].get<std::string>();
    // Read wide and checked before narrowing: 256 cast straight to uint8_t would become type 0.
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
    // The seven members are present in every row; a value the row lacks is null, which keeps it
    // apart from an empty string.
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
    // ordered_json keeps members in the order they are added, so the place of these two, between
    // validationText and collatingOrder, is part of the format, and WriteField repeats it.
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
    // If both bits are set, left wins; with neither, the join is inner.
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
    // A reference into the result, so that the early return below hands back what has been filled
    // in. Adding the members here fixes their order; later assignments to the same keys keep their
    // places.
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
    // The listing takes in every row, system objects too, whatever includeSystem says; the flag
    // narrows just the tables and queries.
    for (const TableListingRow& row : listing)
        json["listing"].push_back(
            {{"name", row.name}, {"tableType", row.tableType}, {"attributes", row.attributes}});

    for (const TableListingRow& row : listing) {
        if (IsSystemObject(row) && !includeSystem)
            continue;
        ordered_json object{{"name", row.name}};
        // One object's failure does not stop the dump. The object keeps its place with its name
        // and an "error" member, and the loop moves on. Exceptions other than EngineError leave
        // DumpSchema.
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
        // A failure here marks the dump incomplete and is told in the JSON, but is not added to
        // dump.failures; the same holds for the properties below.
        json["relationshipsError"] = error.what();
        dump.complete = false;
    }
    try {
        // This replaces the empty array set at the start, so the member stays ahead of "listing".
        json["properties"] = PropertiesToJson(database.Properties());
    } catch (const EngineError& error) {
        json["properties"] = {{"error", error.what()}};
        dump.complete = false;
    }
    return dump;
}

namespace {

// The members of one object of the schema text, in the order the tree functions above give
// them.

void WriteValue(JsonWriter& out, const Property& p, std::string& scratch) {
    // Each case writes what ValueToJson returns for the same form. A floating-point value that is
    // not finite becomes null, as in the dump of the tree.
    switch (FormOf(p)) {
    case ValueForm::kText:
        out.String(p.value);
        return;
    case ValueForm::kHex:
        scratch = Hex(p.value);
        out.String(scratch);
        return;
    case ValueForm::kBoolean:
        out.Bool(p.value[0] != 0);
        return;
    case ValueForm::kFloat:
        out.Double(FloatValue(p));
        return;
    case ValueForm::kByte:
        out.Unsigned(static_cast<unsigned char>(p.value[0]));
        return;
    case ValueForm::kInteger:
        out.Integer(BytesInteger(p.value));
        return;
    }
}

// The member prefixes of the objects written for every field, index and property (the
// properties of fields and of tables lie at different depths).
struct Layout {
    // The enumerators index kPropertyKeys, so the two lists must stay in the same order; the same
    // goes for the other enums and key lists of this struct.
    enum PropertyMember { kPropertyName, kPropertyType, kPropertyDdl, kPropertyValue };
    static constexpr std::array<std::string_view, 4> kPropertyKeys = {"name", "type", "ddl",
                                                                      "value"};
    // Depth counts open containers: a field's property lies at depth 7 (top object, tables, table,
    // fields, field, properties, property) and a table's at 5. With one shared set,
    // MemberPrefixes::At would lay out the prefixes anew on each change between them.
    MemberPrefixes<4> fieldProperty{kPropertyKeys};
    MemberPrefixes<4> otherProperty{kPropertyKeys};

    enum FieldMember {
        kFieldName,
        kFieldType,
        kFieldSize,
        kFieldAttributes,
        kFieldRequired,
        kFieldAllowZeroLength,
        kFieldDefaultValue,
        kFieldValidationRule,
        kFieldValidationText,
        kFieldPrecision,
        kFieldScale,
        kFieldCollatingOrder,
        kFieldUnicodeCompression,
        kFieldProperties,
        kFieldExpression,
    };
    // MemberPrefixes keeps views of these names, not copies, which works because string literals
    // live as long as the program.
    MemberPrefixes<15> field{{"name", "type", "size", "attributes", "required", "allowZeroLength",
                              "defaultValue", "validationRule", "validationText", "precision",
                              "scale", "collatingOrder", "unicodeCompression", "properties",
                              "expression"}};

    enum IndexMember {
        kIndexName,
        kIndexFields,
        kIndexPrimary,
        kIndexUnique,
        kIndexRequired,
        kIndexIgnoreNulls,
        kIndexForeign
    };
    MemberPrefixes<7> index{
        {"name", "fields", "primary", "unique", "required", "ignoreNulls", "foreign"}};

    enum QueryRowMember {
        kRowAttribute,
        kRowFlag,
        kRowName1,
        kRowName2,
        kRowExpression,
        kRowOrder,
        kRowExtra
    };
    MemberPrefixes<7> queryRow{
        {"attribute", "flag", "name1", "name2", "expression", "order", "extra"}};

    enum ListingMember { kListingName, kListingTableType, kListingAttributes };
    MemberPrefixes<3> listing{{"name", "tableType", "attributes"}};

    std::string scratch;
};

// The value of the member "properties" (whose key is written).
void WriteProperties(JsonWriter& out, const std::vector<Property>& properties,
                     MemberPrefixes<4>& prefixes, std::string& scratch) {
    out.BeginArray();
    for (const Property& p : properties) {
        out.BeginObject();
        // At comes after BeginObject because Depth has to count the object itself; it returns at
        // once when the depth is unchanged.
        prefixes.At(out.Depth());
        out.PrefixedString(prefixes[Layout::kPropertyName], p.name);
        out.PrefixedInteger(prefixes[Layout::kPropertyType], p.type);
        out.PrefixedBool(prefixes[Layout::kPropertyDdl], p.ddl);
        out.PrefixedKey(prefixes[Layout::kPropertyValue]);
        WriteValue(out, p, scratch);
        out.EndObject();
    }
    out.EndArray();
}

// Writes the members of FieldToJson in the same order. Leaving a member out needs no care over
// commas: each prefix starts with one, and JsonWriter drops it for the object's first member.
void WriteField(JsonWriter& out, const Field& field, Layout& layout) {
    out.BeginObject();
    MemberPrefixes<15>& prefixes = layout.field;
    prefixes.At(out.Depth());
    out.PrefixedString(prefixes[Layout::kFieldName], field.name);
    out.PrefixedInteger(prefixes[Layout::kFieldType], field.type);
    out.PrefixedInteger(prefixes[Layout::kFieldSize], field.size);
    out.PrefixedInteger(prefixes[Layout::kFieldAttributes], field.attributes);
    out.PrefixedBool(prefixes[Layout::kFieldRequired], field.required);
    out.PrefixedBool(prefixes[Layout::kFieldAllowZeroLength], field.allowZeroLength);
    out.PrefixedString(prefixes[Layout::kFieldDefaultValue], field.defaultValue);
    out.PrefixedString(prefixes[Layout::kFieldValidationRule], field.validationRule);
    out.PrefixedString(prefixes[Layout::kFieldValidationText], field.validationText);
    if (field.type == kDecimal) {
        out.PrefixedInteger(prefixes[Layout::kFieldPrecision], field.precision);
        out.PrefixedInteger(prefixes[Layout::kFieldScale], field.scale);
    }
    out.PrefixedInteger(prefixes[Layout::kFieldCollatingOrder], field.collatingOrder);
    out.PrefixedBool(prefixes[Layout::kFieldUnicodeCompression], field.unicodeCompression);
    if (field.properties.empty()) {
        out.PrefixedRaw(prefixes[Layout::kFieldProperties], "[]");
    } else {
        out.PrefixedKey(prefixes[Layout::kFieldProperties]);
        WriteProperties(out, field.properties, layout.fieldProperty, layout.scratch);
    }
    if (!field.expression.empty())
        out.PrefixedString(prefixes[Layout::kFieldExpression], field.expression);
    out.EndObject();
}

void WriteIndex(JsonWriter& out, const Index& index, Layout& layout) {
    out.BeginObject();
    MemberPrefixes<7>& prefixes = layout.index;
    prefixes.At(out.Depth());
    out.PrefixedString(prefixes[Layout::kIndexName], index.name);
    // Puts the columns in one text, such as "+City;-Date" for City ascending and Date descending.
    // IndexToJson gets this member from IndexFieldsText, so a change of format concerns both.
    std::string& fields = layout.scratch;
    fields.clear();
    for (const IndexColumn& column : index.columns) {
        // Empty means the first column: after it the text holds at least a sign, even if the
        // column's name is empty.
        if (!fields.empty())
            fields += ';';
        fields += column.descending ? '-' : '+';
        fields += column.name;
    }
    out.PrefixedString(prefixes[Layout::kIndexFields], fields);
    out.PrefixedBool(prefixes[Layout::kIndexPrimary], index.primary);
    out.PrefixedBool(prefixes[Layout::kIndexUnique], index.unique);
    out.PrefixedBool(prefixes[Layout::kIndexRequired], index.required);
    out.PrefixedBool(prefixes[Layout::kIndexIgnoreNulls], index.ignoreNulls);
    out.PrefixedBool(prefixes[Layout::kIndexForeign], index.foreign);
    out.EndObject();
}

void WriteTable(JsonWriter& out, const TableDef& table, Layout& layout) {
    out.Key("fields");
    out.BeginArray();
    for (const Field& field : table.fields)
        WriteField(out, field, layout);
    out.EndArray();
    out.Key("indexes");
    out.BeginArray();
    for (const Index& index : table.indexes)
        WriteIndex(out, index, layout);
    out.EndArray();
    out.Key("properties");
    WriteProperties(out, table.properties, layout.otherProperty, layout.scratch);
}

// A member that may be absent (null).
void OptionalMember(JsonWriter& out, MemberPrefix prefix, const std::optional<std::string>& text) {
    if (text)
        out.PrefixedString(prefix, *text);
    else
        out.PrefixedRaw(prefix, "null");
}
// An optional string matches this template too, but the plain function above is preferred on an
// equal match, so this one serves the numbers, order and extra.
template <typename Number>
void OptionalMember(JsonWriter& out, MemberPrefix prefix, const std::optional<Number>& number) {
    if (number)
        out.PrefixedInteger(prefix, *number);
    else
        out.PrefixedRaw(prefix, "null");
}

void WriteQuery(JsonWriter& out, const QueryDef& query, Layout& layout) {
    out.Member("type", query.type);
    out.Member("sql", query.sql);
    out.Key("rows");
    out.BeginArray();
    MemberPrefixes<7>& prefixes = layout.queryRow;
    for (const QueryRow& row : query.rows) {
        out.BeginObject();
        prefixes.At(out.Depth());
        out.PrefixedInteger(prefixes[Layout::kRowAttribute], row.attribute);
        out.PrefixedInteger(prefixes[Layout::kRowFlag], row.flag);
        OptionalMember(out, prefixes[Layout::kRowName1], row.name1);
        OptionalMember(out, prefixes[Layout::kRowName2], row.name2);
        OptionalMember(out, prefixes[Layout::kRowExpression], row.expression);
        OptionalMember(out, prefixes[Layout::kRowOrder], row.order);
        OptionalMember(out, prefixes[Layout::kRowExtra], row.extra);
        out.EndObject();
    }
    out.EndArray();
}

void WriteNames(JsonWriter& out, std::string_view member, const std::vector<std::string>& names) {
    out.Key(member);
    out.BeginArray();
    for (const std::string& name : names)
        out.String(name);
    out.EndArray();
}

// Uses plain keys, not prefixes, in the order of RelationshipToJson. The join is chosen as it is
// there, with left tested before right, and has to stay so for the two outputs to agree.
void WriteRelationship(JsonWriter& out, const Relationship& relationship) {
    const int32_t a = relationship.attributes;
    out.BeginObject();
    out.Member("name", relationship.name);
    out.Member("table", relationship.table);
    out.Member("referencedTable", relationship.referencedTable);
    WriteNames(out, "fields", relationship.fields);
    WriteNames(out, "referencedFields", relationship.referencedFields);
    out.Member("attributes", a);
    out.Member("enforced", relationship.enforced());
    out.Member("cascadeUpdates", relationship.cascadeUpdates());
    out.Member("cascadeDeletes", relationship.cascadeDeletes());
    out.Member("oneToOne", relationship.oneToOne());
    out.Member("join", (a & kRelationLeft) ? "left" : (a & kRelationRight) ? "right" : "inner");
    out.EndObject();
}

// The text waits in one buffer until it holds this much, between objects.
constexpr std::size_t kHandOnBytes = std::size_t(1) << 16;

// The schema text under way: the writer and the sink its text goes to.
class SchemaText {
public:
    explicit SchemaText(support::TextSink& sink) : sink_(sink) {}
    JsonWriter& writer() { return writer_; }
    Layout& layout() { return layout_; }
    // Hands the text on once there is enough of it.
    void HandOn() {
        // The limit is a trigger, not a cap: one large object can take the buffer past it before
        // the next call.
        if (writer_.Text().size() >= kHandOnBytes)
            Flush();
    }
    // Closes the top-level object, ends the text with a line break and hands it all on.
    void End() {
        writer_.EndObject();
        writer_.Raw("\n");
        Flush();
    }

private:
    void Flush() {
        // The text is a view of the writer's buffer, which the next write reuses, so the sink must
        // be done with these bytes when it returns. Because Clear leaves the containers open, a
        // flush can fall in the middle of an array.
        sink_.Write(writer_.Text());
        writer_.Clear();
    }

    support::TextSink& sink_;
    JsonWriter writer_;
    Layout layout_;
};

// A failure with the listing's position of its object, so that failures read in the text's
// order (tables, then queries) are reported in the listing's.
struct PlacedFailure {
    std::size_t position;
    SchemaFailure failure;
};

// Called once for the tables and once for the queries, both times with the full selection, and
// picks out its own kind. With a listing of query A, table B, query C the selection is 1, 0, 2:
// the first call writes B, the second A and C.
void WriteObjects(SchemaText& text, Database& database, const std::vector<TableListingRow>& listing,
                  const std::vector<std::size_t>& selected, bool queries,
                  std::vector<PlacedFailure>& failures) {
    JsonWriter& out = text.writer();
    out.Key(queries ? "queries" : "tables");
    out.BeginArray();
    for (std::size_t position : selected) {
        const TableListingRow& row = listing[position];
        if ((row.tableType == kTableTypeQuery) != queries)
            continue;
        out.BeginObject();
        out.Member("name", row.name);
        // The definition is read in full, as an argument, before its members are written, so a
        // failed read leaves the object with just its name and the error can follow as the next
        // member.
        try {
            if (queries)
                WriteQuery(out, database.OpenQueryDef(row.name), text.layout());
            else
                WriteTable(out, database.TableDefs(row.name), text.layout());
        } catch (const EngineError& error) {
            out.Member("error", error.what());
            failures.push_back(
                {position, {(queries ? "query '" : "table '") + row.name + "'", error.what()}});
        }
        out.EndObject();
        // Outside the try, so a failure of the sink is not recorded as one of the object.
        text.HandOn();
    }
    out.EndArray();
}

} // namespace

// Order matters more here than in DumpSchema: text handed to the sink cannot be changed, so what a
// member needs must be read by the time it is written. The result tells whether the reading was
// complete and what failed.
SchemaWritten WriteSchema(Database& database, bool includeSystem, support::TextSink& sink) {
    SchemaWritten written;
    SchemaText text(sink);
    JsonWriter& out = text.writer();
    out.BeginObject();
    out.Member("format", kSchemaJsonFormat);
    out.Member("name", database.Name());
    out.Member("collatingOrder", database.CollatingOrder());

    std::vector<TableListingRow> listing;
    try {
        listing = database.ListTables();
    } catch (const EngineError& error) {
        // The arrays are written empty, in their usual order, so the text has the same members as
        // the tree DumpSchema returns in this case.
        for (const char* member : {"properties", "listing", "tables", "queries", "relationships"}) {
            out.Key(member);
            out.BeginArray();
            out.EndArray();
        }
        out.Member("error", error.what());
        text.End();
        written.complete = false;
        written.failures.push_back({"the catalogue", error.what()});
        return written;
    }

    out.Key("properties");
    try {
        // The key is already written and waits for a value. The properties are read before
        // WriteProperties starts, so on failure nothing follows the key yet and the error object
        // takes the value's place.
        WriteProperties(out, database.Properties(), text.layout().otherProperty,
                        text.layout().scratch);
    } catch (const EngineError& error) {
        out.BeginObject();
        out.Member("error", error.what());
        out.EndObject();
        written.complete = false;
    }

    out.Key("listing");
    out.BeginArray();
    MemberPrefixes<3>& prefixes = text.layout().listing;
    for (const TableListingRow& row : listing) {
        out.BeginObject();
        prefixes.At(out.Depth());
        out.PrefixedString(prefixes[Layout::kListingName], row.name);
        out.PrefixedInteger(prefixes[Layout::kListingTableType], row.tableType);
        out.PrefixedInteger(prefixes[Layout::kListingAttributes], row.attributes);
        out.EndObject();
        text.HandOn();
    }
    out.EndArray();

    // The relationships are read before the objects although they are written after them:
    // a host still streaming a plan cannot answer another request, so reading them last
    // would cost a fresh host.
    std::optional<std::vector<Relationship>> relationships;
    std::string relationshipsError;
    try {
        relationships = database.Relationships();
    } catch (const EngineError& error) {
        relationshipsError = error.what();
    }

    // The objects in the text's order: the tables, then the queries.
    std::vector<std::size_t> selected;
    std::vector<ObjectRef> plan;
    // Each pass keeps the listing's order. The tests match those in WriteObjects and DumpSchema,
    // so that the plan names exactly the objects that are read, in the order of reading.
    for (bool queries : {false, true})
        for (std::size_t position = 0; position < listing.size(); ++position) {
            const TableListingRow& row = listing[position];
            if ((row.tableType == kTableTypeQuery) != queries ||
                (IsSystemObject(row) && !includeSystem))
                continue;
            selected.push_back(position);
            plan.push_back({row.name, queries});
        }
    database.WillRead(std::move(plan));
    std::vector<PlacedFailure> failures;
    WriteObjects(text, database, listing, selected, false, failures);
    WriteObjects(text, database, listing, selected, true, failures);
    // A failed table at position 4 is recorded before a failed query at position 1; sorting puts
    // the query first, as DumpSchema reports it.
    std::stable_sort(
        failures.begin(), failures.end(),
        [](const PlacedFailure& a, const PlacedFailure& b) { return a.position < b.position; });
    for (PlacedFailure& placed : failures)
        written.failures.push_back(std::move(placed.failure));
    // Moving the failures out leaves the vector its length, so empty still tells whether an object
    // failed. An earlier false, from the properties, is kept.
    written.complete = written.complete && failures.empty();

    out.Key("relationships");
    out.BeginArray();
    // An empty optional means the read failed; a database without relationships holds an empty
    // vector and gets "[]" with no error member.
    if (relationships)
        for (const Relationship& relationship : *relationships)
            WriteRelationship(out, relationship);
    out.EndArray();
    if (!relationships) {
        out.Member("relationshipsError", relationshipsError);
        written.complete = false;
    }
    text.End();
    return written;
}

} // namespace jet
