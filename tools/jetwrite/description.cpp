/*
 * Turns the JSON description into a checked Description and stops at the first problem with a
 * DescriptionError that says where it is. Small readers fetch one member each with its type, range
 * and default, and the parsers for tables, queries and links build on them. Within a table the
 * fields are read before the indexes, since index columns are resolved to field positions.
 * References between tables are checked last, because a table may refer to one that comes later in
 * the list. The writer relies on these checks for list lengths, ranges and names that resolve.
 */
#include "description.h"

#include "text.h"

#include "jet/model/schema_json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <set>
#include <string_view>

namespace jetwrite {

namespace {

using nlohmann::json;

std::string Quoted(std::string_view name) {
    return "'" + std::string(name) + "'";
}

// Being noreturn, it lets callers go on after a failed check without an else branch, for example
// by using a pointer just tested for null.
[[noreturn]] void Fail(const std::string& message) {
    throw DescriptionError(message);
}

// A JSON null counts as absent throughout the parser. The result points into the object and is
// valid only as long as that object is.
const json* Member(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// An absent member and an empty string look alike with the default fallback. Callers that must
// tell them apart ask Member first, as ParseQueryRow does.
std::string StringMember(const json& object, const char* key, const std::string& what,
                         std::string fallback = {}) {
    const json* value = Member(object, key);
    if (!value)
        return fallback;
    if (!value->is_string())
        Fail(what + ": \"" + key + "\" must be a string.");
    return value->get<std::string>();
}

bool BoolMember(const json& object, const char* key, const std::string& what,
                bool fallback = false) {
    const json* value = Member(object, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        Fail(what + ": \"" + key + "\" must be true or false.");
    return value->get<bool>();
}

// Both bounds are inclusive, and the fallback is returned without a range check. A number written
// as 5.0 is refused, because the JSON library holds it as floating point.
int64_t IntMember(const json& object, const char* key, const std::string& what, int64_t low,
                  int64_t high, int64_t fallback) {
    const json* value = Member(object, key);
    if (!value)
        return fallback;
    if (!value->is_number_integer())
        Fail(what + ": \"" + key + "\" must be a whole number.");
    int64_t v = value->get<int64_t>();
    if (v < low || v > high)
        Fail(what + ": \"" + key + "\" is " + std::to_string(v) + ", outside " +
             std::to_string(low) + ".." + std::to_string(high) + ".");
    return v;
}

const json& ArrayMember(const json& object, const char* key, const std::string& what) {
    // Static, so that the returned reference stays valid when the member is absent.
    static const json kEmpty = json::array();
    const json* value = Member(object, key);
    if (!value)
        return kEmpty;
    if (!value->is_array())
        Fail(what + ": \"" + key + "\" must be a list.");
    return *value;
}

// Refuses members the writer does not know, so that a misspelt one cannot go unnoticed.
// Members `castorel schema` prints but the writer derives are accepted and ignored.
void CheckMembers(const json& object, std::initializer_list<std::string_view> known,
                  const std::string& what) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool found = false;
        // The comparison is exact, so a member in another case counts as unknown.
        for (std::string_view k : known)
            found = found || it.key() == k;
        if (!found)
            Fail(what + ": unknown member \"" + it.key() + "\".");
    }
}

// Jet's rules for object, field and index names.
void CheckName(const std::string& name, const std::string& what) {
    if (name.empty())
        Fail(what + " has no name.");
    if (!IsValidUtf8(name))
        Fail(what + " " + Quoted(name) + ": the name is not valid UTF-8.");
    // Counts UTF-16 units, so a character outside the basic plane takes two of the 64. The
    // conversion comes after the UTF-8 check because it needs well-formed input.
    if (ToUtf16(name).size() > kMaxNameLength)
        Fail(what + " " + Quoted(name) + ": the name is longer than 64 characters.");
    if (name.front() == ' ')
        Fail(what + " " + Quoted(name) + ": the name starts with a space.");
    // The unsigned type matters: as signed char, the bytes of non-ASCII UTF-8 characters would be
    // negative and fail the test against 0x20.
    for (unsigned char c : name) {
        if (c < 0x20 || c == '.' || c == '!' || c == '`' || c == '[' || c == ']')
            Fail(what + " " + Quoted(name) +
                 ": the name contains a character Jet does not allow (. ! ` [ ] or a control "
                 "character).");
    }
}

// Remembers names already used in one namespace, without regard to case.
class NameSet {
public:
    explicit NameSet(std::string kind) : kind_(std::move(kind)) {}
    void Add(const std::string& name, const std::string& where = {}) {
        // Names are stored folded, so "Orders" and "ORDERS" collide, while the message shows the
        // name as it was written.
        if (!names_.insert(FoldCase(name)).second)
            Fail("Duplicate " + kind_ + " name " + Quoted(name) + where + ".");
    }

private:
    std::string kind_;
    std::set<std::string> names_;
};

// Takes int64_t so that the test comes before the narrowing to int16_t; otherwise 65540 would turn
// into 4 and pass as a Long.
bool IsKnownType(int64_t type) {
    return (type >= jet::kBoolean && type <= jet::kMemo) || type == jet::kGuid ||
           type == jet::kBigInt || type == jet::kDecimal || type == jet::kDateTimeExtended ||
           type == jet::kAttachment;
}

std::vector<jet::Property> ParseProperties(const json& object, const std::string& what) {
    std::vector<jet::Property> properties;
    for (const json& p : ArrayMember(object, "properties", what)) {
        // The shared property reader reports errors as std::invalid_argument. They are rethrown
        // here as DescriptionError, so callers deal with one exception type.
        try {
            properties.push_back(jet::PropertyFromJson(p, what));
        } catch (const std::invalid_argument& e) {
            Fail(e.what());
        }
        if (!IsValidUtf8(properties.back().name) || properties.back().name.empty())
            Fail(what + ": a property has no name or one that is not valid UTF-8.");
    }
    return properties;
}

jet::Field ParseField(const json& j, const std::string& table, std::size_t position) {
    // Until the name is known, messages identify the field by its position counted from 1; after
    // that they use table and field name. The other parsers follow the same pattern.
    std::string where = "Field " + std::to_string(position + 1) + " of table " + Quoted(table);
    if (!j.is_object())
        Fail(where + " is not an object.");
    jet::Field f;
    f.name = StringMember(j, "name", where);
    CheckName(f.name, where);
    std::string what = "Field " + Quoted(table + "." + f.name);
    CheckMembers(j,
                 {"name", "type", "size", "attributes", "required", "allowZeroLength",
                  "defaultValue", "validationRule", "validationText", "precision", "scale",
                  "collatingOrder", "unicodeCompression", "properties", "expression"},
                 what);
    const json* type = Member(j, "type");
    if (!type)
        Fail(what + " has no type.");
    if (!type->is_number_integer() || !IsKnownType(type->get<int64_t>()))
        Fail(what + ": unknown type " + type->dump() +
             " (known: 1 to 12, 15, 16, 20, 26 and 101, the DAO type codes).");
    f.type = static_cast<int16_t>(type->get<int64_t>());

    int32_t size = DefaultSize(f.type);
    bool sized = f.type == jet::kText || f.type == jet::kBinary;
    const int32_t maxSize = f.type == jet::kBinary ? kMaxBinarySize : kMaxTextSize;
    // For types other than text and binary both bounds equal the default, so a size may be given
    // but must be that value: a Long accepts 4 and nothing else. Text ranges from 1 to
    // kMaxTextSize and is 50 when not given.
    f.size = static_cast<int32_t>(
        IntMember(j, "size", what, sized ? 1 : size, sized ? maxSize : size, size));
    // Access stores Decimal columns fixed or variable.
    const bool eitherLength = sized || f.type == jet::kDecimal;

    f.expression = StringMember(j, "expression", what);
    // A non-empty expression is what makes a field calculated; an empty one is treated as none.
    bool calculated = !f.expression.empty();
    if (calculated &&
        (f.type == jet::kMemo || f.type == jet::kLongBinary || f.type == jet::kBinary))
        Fail(what + ": a calculated field's result is a number, a date, a Boolean or text.");
    // A calculated column keeps its value behind a header, so it is stored variable.
    int32_t defaults = calculated ? jet::kVariableField : DefaultAttributes(f.type);
    // A given value replaces the default as a whole, so the fixed or variable bit has to be
    // included. An auto-increment Long is 17 (1 + 16); 16 alone fails the check below.
    f.attributes = static_cast<int32_t>(IntMember(j, "attributes", what, 0, 0x7FFFFFFF, defaults));
    const int32_t known =
        jet::kFixedField | jet::kVariableField | jet::kAutoIncrField | jet::kHyperlinkField;
    if (f.attributes & ~known)
        Fail(what + ": attributes " + std::to_string(f.attributes) +
             " has bits other than 1 (fixed), 2 (variable), 16 (auto-increment) and 32768 "
             "(hyperlink).");
    bool fixed = f.attributes & jet::kFixedField;
    // Equal results mean that both bits are set or neither is, so 0 and 3 are both refused.
    if (fixed == bool(f.attributes & jet::kVariableField))
        Fail(what + ": attributes must have exactly one of 1 (fixed) and 2 (variable).");
    if (calculated && fixed)
        Fail(what + ": a calculated field is always variable (attribute 2).");
    // For the remaining types the storage kind must be that of the default, so a plain Long with
    // attributes 2 fails. A calculated Long must have 2, which is why calculated fields are
    // exempt.
    if (!eitherLength && !calculated && fixed != bool(defaults & jet::kFixedField))
        Fail(what + std::string(": a field of this type is always ") +
             (defaults & jet::kFixedField ? "fixed (attribute 1)." : "variable (attribute 2)."));
    if ((f.attributes & jet::kAutoIncrField) && f.type != jet::kLong)
        Fail(what + ": only a Long field (type 4) can be auto-increment.");
    if ((f.attributes & jet::kHyperlinkField) && f.type != jet::kMemo)
        Fail(what + ": only a Memo field (type 12) can be a hyperlink.");

    f.required = BoolMember(j, "required", what);
    f.allowZeroLength = BoolMember(j, "allowZeroLength", what);
    f.defaultValue = StringMember(j, "defaultValue", what);
    f.validationRule = StringMember(j, "validationRule", what);
    f.validationText = StringMember(j, "validationText", what);
    if (f.type == jet::kDecimal) {
        f.precision = static_cast<int>(IntMember(j, "precision", what, 1, 28, 18));
        // The precision just read is the upper limit of the scale, so the two must be read in this
        // order. With precision 5, a scale of 6 is refused.
        f.scale = static_cast<int>(IntMember(j, "scale", what, 0, f.precision, 0));
    } else if (Member(j, "precision") || Member(j, "scale")) {
        Fail(what + ": only a Decimal field (type 20) has a precision and a scale.");
    }
    f.collatingOrder = static_cast<int32_t>(IntMember(j, "collatingOrder", what, 0, 0xFFFF, 0));
    // Text and Memo fields are compressed unless the description says otherwise; for other types
    // the default is off.
    f.unicodeCompression =
        BoolMember(j, "unicodeCompression", what, f.type == jet::kText || f.type == jet::kMemo);
    f.properties = ParseProperties(j, what);
    return f;
}

// Splits a list such as "Name;-Date" into field positions with a direction. Every part must name
// an existing field of the table, so the table's fields have to be complete before this is called.
std::vector<IndexColumn> ParseIndexFields(const std::string& text, const TableSpec& table,
                                          const std::string& what) {
    std::vector<IndexColumn> columns;
    std::size_t start = 0;
    // The <= makes a trailing semicolon an error. For "A;" the second round starts at 2, equal to
    // the size, and finds an empty part. After a normal last part, start is one past the size and
    // the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        start = end + 1;
        IndexColumn column;
        // Just one sign is removed, so a field whose own name begins with + or - needs an extra
        // sign in front.
        if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
            column.ascending = part.front() == '+';
            part.erase(0, 1);
        }
        if (part.empty())
            Fail(what + ": \"fields\" " + Quoted(text) + " has an empty column name.");
        std::string folded = FoldCase(part);
        std::size_t i = 0;
        // Case is ignored, and only the position is kept. ParseIndex later takes the field's own
        // spelling from the table.
        while (i < table.fields.size() && FoldCase(table.fields[i].name) != folded)
            ++i;
        if (i == table.fields.size())
            Fail(what + " names unknown field " + Quoted(part) + ".");
        column.field = i;
        columns.push_back(column);
    }
    if (columns.size() > kMaxIndexColumns)
        Fail(what + " has " + std::to_string(columns.size()) + " columns; Jet allows at most 10.");
    return columns;
}

IndexDescription ParseIndex(const json& j, const TableSpec& table, std::size_t position) {
    std::string where = "Index " + std::to_string(position + 1) + " of table " + Quoted(table.name);
    if (!j.is_object())
        Fail(where + " is not an object.");
    IndexDescription item;
    jet::Index& index = item.index;
    index.name = StringMember(j, "name", where);
    CheckName(index.name, where);
    std::string what = "Index " + Quoted(table.name + "." + index.name);
    CheckMembers(
        j,
        {"name", "fields", "primary", "unique", "required", "ignoreNulls", "foreign", "references"},
        what);
    std::string fields = StringMember(j, "fields", what);
    if (fields.empty())
        Fail(what + " has no fields.");
    item.columns = ParseIndexFields(fields, table, what);
    // Holds the same columns a second time by name, with the flag reversed: item.columns stores
    // ascending, jet::Index stores descending.
    for (const IndexColumn& column : item.columns)
        index.columns.push_back({table.fields[column.field].name, !column.ascending});
    index.primary = BoolMember(j, "primary", what);
    // Unique and required default to the value of primary, so "primary": true is enough by itself.
    // Setting either to false beside it is refused below.
    index.unique = BoolMember(j, "unique", what, index.primary);
    index.required = BoolMember(j, "required", what, index.primary);
    index.ignoreNulls = BoolMember(j, "ignoreNulls", what);
    index.foreign = BoolMember(j, "foreign", what);
    if (index.primary && !(index.unique && index.required))
        Fail(what + ": a primary key is always unique and required.");
    if (index.primary && index.foreign)
        Fail(what + ": an index cannot be both primary and foreign.");

    const json* references = Member(j, "references");
    // The two must come together: a foreign index without references fails, and so do references
    // on an index not marked foreign.
    if (index.foreign != (references != nullptr))
        Fail(what + (index.foreign ? ": a foreign index needs \"references\" (the referenced "
                                     "table and fields)."
                                   : ": \"references\" is only for a foreign index."));
    if (references) {
        if (!references->is_object())
            Fail(what + ": \"references\" must be an object.");
        CheckMembers(
            *references,
            {"table", "fields", "enforced", "cascadeUpdates", "cascadeDeletes", "attributes"},
            what + " references");
        Reference ref;
        ref.table = StringMember(*references, "table", what + " references");
        if (ref.table.empty())
            Fail(what + ": \"references\" names no table.");
        for (const json& f : ArrayMember(*references, "fields", what + " references")) {
            if (!f.is_string())
                Fail(what + ": referenced fields must be strings.");
            ref.fields.push_back(f.get<std::string>());
        }
        // Columns and referenced fields are paired by position, and WriteRelationships indexes
        // both lists with one counter. Whether the names exist is left to CheckReferences, since
        // the other table may not be parsed yet.
        if (ref.fields.size() != item.columns.size())
            Fail(what + ": it has " + std::to_string(item.columns.size()) +
                 " fields but references " + std::to_string(ref.fields.size()) + ".");
        ref.enforced = BoolMember(*references, "enforced", what, true);
        ref.cascadeUpdates = BoolMember(*references, "cascadeUpdates", what);
        ref.cascadeDeletes = BoolMember(*references, "cascadeDeletes", what);
        // DAO's Relation.Attributes, when given, says all of it.
        if (Member(*references, "attributes")) {
            const auto a =
                static_cast<uint32_t>(IntMember(*references, "attributes", what, 0, 0x7FFFFFFF, 0));
            ref.enforced = !(a & jet::kRelationDontEnforce);
            ref.cascadeUpdates = a & jet::kRelationUpdateCascade;
            ref.cascadeDeletes = a & jet::kRelationDeleteCascade;
            // The three bits already held as Booleans are taken out here, and the rest is kept as
            // given. WriteRelationships puts the Booleans back into grbit with its own constants.
            ref.otherAttributes =
                a & ~static_cast<uint32_t>(jet::kRelationDontEnforce | jet::kRelationUpdateCascade |
                                           jet::kRelationDeleteCascade);
        }
        item.references = std::move(ref);
    }
    return item;
}

uint32_t ObjectFlags(const json& j, const std::string& what) {
    // The upper limit is the full unsigned 32-bit range, so the top bit can be given as well. The
    // two Booleans below only add bits: "hidden": false does not clear a hidden bit that is set in
    // "flags".
    uint32_t flags = static_cast<uint32_t>(IntMember(j, "flags", what, 0, 0xFFFFFFFFll, 0));
    if (BoolMember(j, "hidden", what))
        flags |= kObjectFlagHidden;
    if (BoolMember(j, "system", what))
        flags |= kObjectFlagSystem;
    return flags;
}

TableSpec ParseTable(const json& j, std::size_t position) {
    std::string where = "Table " + std::to_string(position + 1);
    if (!j.is_object())
        Fail(where + " is not an object.");
    TableSpec table;
    table.name = StringMember(j, "name", where);
    CheckName(table.name, where);
    std::string what = "Table " + Quoted(table.name);
    CheckMembers(j, {"name", "hidden", "system", "flags", "fields", "indexes", "properties"}, what);
    table.flags = ObjectFlags(j, what);
    table.properties = ParseProperties(j, what);

    const json& fields = ArrayMember(j, "fields", what);
    if (fields.empty())
        Fail(what + " has no fields.");
    if (fields.size() > kMaxFields)
        Fail(what + " has " + std::to_string(fields.size()) + " fields; Jet allows at most 255.");
    // Field and index names are unique within their table only, so both name sets start afresh for
    // each table.
    NameSet fieldNames("field");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        table.fields.push_back(ParseField(fields[i], table.name, i));
        fieldNames.Add(table.fields.back().name, " in table " + Quoted(table.name));
    }

    const json& indexes = ArrayMember(j, "indexes", what);
    if (indexes.size() > kMaxIndexes)
        Fail(what + " has " + std::to_string(indexes.size()) + " indexes; Jet allows at most 32.");
    NameSet indexNames("index");
    bool hasPrimary = false;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        // Passes the table while it is still being built. Its field list is complete by now, and
        // that is the part ParseIndex needs.
        table.indexes.push_back(ParseIndex(indexes[i], table, i));
        const jet::Index& index = table.indexes.back().index;
        indexNames.Add(index.name, " in table " + Quoted(table.name));
        // std::exchange returns the old value and sets the flag in one step, so the first primary
        // index passes and a second one fails. The short circuit leaves the flag alone for other
        // indexes.
        if (index.primary && std::exchange(hasPrimary, true))
            Fail(what + " has more than one primary key.");
    }
    return table;
}

QueryRowSpec ParseQueryRow(const json& j, const std::string& what) {
    if (!j.is_object())
        Fail(what + " is not an object.");
    CheckMembers(j, {"attribute", "flag", "name1", "name2", "expression", "order", "extra"}, what);
    QueryRowSpec row;
    const json* attribute = Member(j, "attribute");
    if (!attribute)
        Fail(what + " has no attribute.");
    row.attribute = static_cast<uint8_t>(IntMember(j, "attribute", what, 0, 255, 0));
    // Each optional member is tested first, so that an absent one stays unset and becomes a null
    // column rather than a 0. The fallback given to IntMember is therefore not used.
    if (Member(j, "flag"))
        row.flag = static_cast<int16_t>(IntMember(j, "flag", what, -32768, 32767, 0));
    if (Member(j, "order"))
        row.order = static_cast<uint32_t>(IntMember(j, "order", what, 0, 0xFFFFFFFFll, 0));
    if (Member(j, "extra"))
        row.extra = static_cast<int32_t>(IntMember(j, "extra", what, INT32_MIN, INT32_MAX, 0));
    // Keeps absent and empty apart: no member gives no value, while "" gives an empty text.
    auto text = [&](const char* key) -> std::optional<std::string> {
        if (!Member(j, key))
            return std::nullopt;
        std::string value = StringMember(j, key, what);
        if (!IsValidUtf8(value))
            Fail(what + ": \"" + key + "\" is not valid UTF-8.");
        return value;
    };
    row.name1 = text("name1");
    row.name2 = text("name2");
    row.expression = text("expression");
    // The limit applies to the two names, in UTF-16 units. The expression has no limit here, as it
    // is stored as memo text.
    for (const auto* name : {&row.name1, &row.name2})
        if (*name && ToUtf16(**name).size() > 255)
            Fail(what + ": a name is longer than 255 characters.");
    return row;
}

QuerySpec ParseQuery(const json& j, std::size_t position) {
    std::string where = "Query " + std::to_string(position + 1);
    if (!j.is_object())
        Fail(where + " is not an object.");
    QuerySpec query;
    query.name = StringMember(j, "name", where);
    CheckName(query.name, where);
    std::string what = "Query " + Quoted(query.name);
    CheckMembers(j, {"name", "hidden", "system", "flags", "rows", "type", "sql"}, what);
    query.flags = ObjectFlags(j, what);
    // The rows alone carry the content of the query; "type" and "sql" are accepted but not read. A
    // query without rows is allowed, and QueryTypeFlags then adds nothing to its flags.
    const json& rows = ArrayMember(j, "rows", what);
    for (std::size_t i = 0; i < rows.size(); ++i)
        query.rows.push_back(ParseQueryRow(rows[i], what + ", row " + std::to_string(i + 1)));
    return query;
}

void CheckReferences(const Description& d) {
    // Relationships take their names from foreign indexes, which were checked only within their
    // own table. Here they must differ across the whole database, so two tables may both have a
    // plain index "ById" but not both a foreign one.
    NameSet relationships("relationship");
    for (const TableSpec& table : d.tables) {
        for (const IndexDescription& index : table.indexes) {
            if (!index.references)
                continue;
            std::string what = "Index " + Quoted(table.name + "." + index.index.name);
            relationships.Add(index.index.name);
            const Reference& ref = *index.references;
            const TableSpec* primary = nullptr;
            // The search covers all the tables, including the one that holds the index, so a table
            // may refer to itself.
            for (const TableSpec& t : d.tables)
                if (FoldCase(t.name) == FoldCase(ref.table))
                    primary = &t;
            if (!primary)
                Fail(what + " references unknown table " + Quoted(ref.table) + ".");
            for (const std::string& field : ref.fields) {
                bool found = false;
                for (const jet::Field& f : primary->fields)
                    found = found || FoldCase(f.name) == FoldCase(field);
                if (!found)
                    Fail(what + " references unknown field " + Quoted(ref.table + "." + field) +
                         ".");
            }
        }
    }
}

} // namespace

// Size in bytes for fixed-length types, and the starting length for text and binary. ParseField
// also uses it as the only accepted size for types whose length cannot be chosen, so a change here
// alters which descriptions are valid.
int32_t DefaultSize(int16_t type) {
    switch (type) {
    case jet::kBoolean:
    case jet::kByte:
        return 1;
    case jet::kInteger:
        return 2;
    case jet::kLong:
    case jet::kSingle:
        return 4;
    case jet::kCurrency:
    case jet::kDouble:
    case jet::kDate:
        return 8;
    case jet::kText:
        return 50;
    case jet::kBinary:
        return 255;
    case jet::kGuid:
        return 16;
    case jet::kBigInt:
        return 8;
    case jet::kDecimal:
        return 17;
    case jet::kDateTimeExtended:
        return 42;
    case jet::kAttachment:
        return 4;
    default:
        return 0; // Memo, Long binary
    }
}

// ParseField uses this both as the default and as the rule for types with just one storage kind.
// Decimal is fixed by default, but a description may make it variable.
int32_t DefaultAttributes(int16_t type) {
    switch (type) {
    case jet::kText:
    case jet::kBinary:
    case jet::kMemo:
    case jet::kLongBinary:
        return jet::kVariableField;
    default:
        return jet::kFixedField;
    }
}

LinkSpec ParseLink(const nlohmann::json& j, std::size_t position) {
    std::string where = "Link " + std::to_string(position + 1);
    if (!j.is_object())
        Fail(where + " is not an object.");
    LinkSpec link;
    link.name = StringMember(j, "name", where);
    CheckName(link.name, where);
    std::string what = "Link " + Quoted(link.name);
    CheckMembers(j, {"name", "odbc", "flags", "database", "connect", "foreignName"}, what);
    // Selects the catalog object type, ODBC link or linked table; the other members are read alike
    // for both.
    link.odbc = BoolMember(j, "odbc", what);
    link.flags = static_cast<uint32_t>(IntMember(j, "flags", what, 0, 0xFFFFFFFFll, 0));
    link.database = StringMember(j, "database", what);
    link.connect = StringMember(j, "connect", what);
    link.foreignName = StringMember(j, "foreignName", what);
    // Measured on the encoded bytes, two for each UTF-16 unit, which is why the message halves the
    // limit. AddObject relies on it to keep both texts inside the catalog row.
    for (const std::string* text : {&link.database, &link.connect})
        if (Ucs2Bytes(*text).size() > kMaxLinkTextBytes)
            Fail(what + ": \"database\" and \"connect\" may take at most " +
                 std::to_string(kMaxLinkTextBytes / 2) + " characters.");
    return link;
}

Description ParseDescription(const nlohmann::json& json) {
    if (!json.is_object())
        Fail("The description is not a JSON object.");
    const std::string what = "The description";
    // "relationships" may be present but is not read: relationships come from the "references" of
    // foreign indexes.
    CheckMembers(json,
                 {"format", "name", "collatingOrder", "sortOrder", "codePage", "creationDate",
                  "password", "listing", "tables", "queries", "properties", "relationships",
                  "links"},
                 what);
    Description d;
    d.collatingOrder =
        static_cast<int32_t>(IntMember(json, "collatingOrder", what, 0, 0xFFFF, 1033));
    d.sortOrder = static_cast<uint8_t>(IntMember(json, "sortOrder", what, 0, 255, 0));
    d.codePage = static_cast<uint16_t>(IntMember(json, "codePage", what, 0, 0xFFFF, 1252));
    // The finite test and the int32_t limit matter to WriteHeader, which casts the whole part of
    // the date to int32_t for the password mask. Without the member, the Description's own initial
    // value stays.
    if (const nlohmann::json* date = Member(json, "creationDate")) {
        if (!date->is_number() || !std::isfinite(date->get<double>()) ||
            std::abs(date->get<double>()) > std::numeric_limits<int32_t>::max())
            Fail(what + ": \"creationDate\" must be an OLE date (days since 1899-12-30).");
        d.creationDate = date->get<double>();
    }
    // Set only when the member is present, so that the writer can tell an empty list, which means
    // no properties, from a missing one, which brings its defaults.
    if (Member(json, "properties"))
        d.databaseProperties = ParseProperties(json, "The database");
    d.password = StringMember(json, "password", what);
    // WriteHeader resizes the password to a fixed length, which would cut a longer one without
    // notice, so it is refused here.
    if (!IsValidUtf8(d.password) || ToUtf16(d.password).size() > kMaxPasswordLength)
        Fail("The database password is longer than 20 characters.");

    // Tables, queries and links share one set, so a query cannot take the name of a table or link.
    // The system table names go in first, which reserves them in any case, such as "msysobjects".
    NameSet objectNames("table or query");
    for (const char* system : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"})
        objectNames.Add(system, " (a system table of that name always exists)");
    const nlohmann::json& tables = ArrayMember(json, "tables", what);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        d.tables.push_back(ParseTable(tables[i], i));
        objectNames.Add(d.tables.back().name);
    }
    const nlohmann::json& queries = ArrayMember(json, "queries", what);
    for (std::size_t i = 0; i < queries.size(); ++i) {
        d.queries.push_back(ParseQuery(queries[i], i));
        objectNames.Add(d.queries.back().name);
    }
    if (const nlohmann::json* links = Member(json, "links")) {
        if (!links->is_array())
            Fail(what + ": \"links\" is not an array.");
        for (std::size_t i = 0; i < links->size(); ++i) {
            d.links.push_back(ParseLink((*links)[i], i));
            objectNames.Add(d.links.back().name);
        }
    }
    // Must come after all tables are parsed, since a reference may point forward in the list.
    CheckReferences(d);
    return d;
}

} // namespace jetwrite
