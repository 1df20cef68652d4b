/*
 * Turns a source schema into a JSON description of an empty Jet 4 copy and parses that into a
 * Description. DescribeCopy runs a CopyBuilder, which fills the notes and remarks of the result
 * while it builds the JSON. Tables come first, because each one records which of its fields were
 * kept; relationships are then checked against that record and tied to the foreign-key indexes
 * already written. Names are folded before they are compared, so case does not matter. Losses
 * caused by the Jet 4 format go to the notes, and effects of the selection or adjusted values to
 * the remarks.
 */
#include "copy_description.h"

#include "text.h"

#include "jet/model/schema_json.h"
#include "jet/reader/format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>

namespace jetwrite {

namespace fmt = jet::format;
using nlohmann::ordered_json;

namespace {

std::string Quoted(const std::string& name) {
    return "'" + name + "'";
}

// The name of a type a Jet 4 file cannot hold, or empty when it can hold it.
std::string UnsupportedType(int16_t type) {
    // The types that can be stored are listed one by one, so an unlisted type falls to the default
    // and is left out of the copy rather than written. An empty result means the type is
    // supported.
    switch (type) {
    case jet::kBoolean:
    case jet::kByte:
    case jet::kInteger:
    case jet::kLong:
    case jet::kCurrency:
    case jet::kSingle:
    case jet::kDouble:
    case jet::kDate:
    case jet::kBinary:
    case jet::kText:
    case jet::kLongBinary:
    case jet::kMemo:
    case jet::kGuid:
    case jet::kDecimal:
        return {};
    case jet::kBigInt:
        return "Large Number";
    case jet::kDateTimeExtended:
        return "Date/Time Extended";
    case jet::kAttachment:
        return "Attachment";
    default:
        // kAttachment has its own case above, so only the types after it, up to and including
        // kComplexText, count as multi-valued. This depends on the numeric order of the constants.
        if (type > jet::kAttachment && type <= jet::kComplexText)
            return "multi-valued";
        return "type " + std::to_string(type);
    }
}

// A calculated column keeps its expression in the Expression property.
bool IsCalculated(const jet::Field& field) {
    // Either sign is enough. The property counts by its name alone, even when its value is empty.
    return !field.expression.empty() ||
           std::any_of(field.properties.begin(), field.properties.end(),
                       [](const jet::Property& p) { return p.name == "Expression"; });
}

ordered_json PropertiesJson(const std::vector<jet::Property>& properties) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    ordered_json out = ordered_json::array();
    for (const jet::Property& p : properties)
        out.push_back(jet::PropertyToJson(p));
    return out;
}

// The database's properties. AccessVersion tells Access the file format; a value that is
// not a Jet 4 format's (Access 97's, or an ACE file's) is replaced by Access 2000's, with
// the Build that goes with it.
ordered_json DatabaseProperties(const std::vector<jet::Property>& properties,
                                std::vector<std::string>& remarks) {
    bool hasVersion = false, jet4Version = false;
    for (const jet::Property& p : properties)
        if (p.name == "AccessVersion") {
            hasVersion = true;
            jet4Version = p.value == "08.50" || p.value == "09.50";
        }
    std::vector<jet::Property> out;
    // Jet itself (ADOX, DAO without Access) stores no database properties at all.
    if (properties.empty())
        return PropertiesJson(out);
    // This also covers a database that has properties but no AccessVersion: it gets the version
    // and Build added, without a remark, since nothing was replaced.
    if (!jet4Version) {
        out.push_back({"AccessVersion", fmt::kColText, false, "08.50"});
        // The value is listed byte by byte because it contains zeros, at which a plain string
        // literal would be cut short.
        out.push_back({"Build", fmt::kColLong, false, std::string{'\xDC', '\x19', '\0', '\0'}});
    }
    if (hasVersion && !jet4Version)
        remarks.push_back("The database's AccessVersion names a format other than Jet 4; the copy "
                          "has Access 2000's (08.50).");
    // When the version was replaced, the source's own AccessVersion and Build are skipped, or each
    // name could appear twice with different values.
    for (const jet::Property& p : properties)
        if (jet4Version || (p.name != "AccessVersion" && p.name != "Build"))
            out.push_back(p);
    return PropertiesJson(out);
}

// The field stored as Jet 4 stores its type: a fixed size, and for every type but Text,
// Binary and Decimal a fixed or variable length (ACE keeps numbers in variable columns).
jet::Field Jet4Storage(const jet::Field& field, const std::string& what,
                       std::vector<std::string>& remarks) {
    // Text and Binary have no single size per type, so the field's own size and attributes stand.
    if (field.type == jet::kText || field.type == jet::kBinary)
        return field;
    jet::Field out = field;
    out.size = DefaultSize(field.type);
    // Only the two length bits are taken from the type's default; the other attributes pass
    // through. A number marked variable whose type is fixed by default loses the variable bit and
    // gains the fixed one, and keeps everything else.
    const int32_t length = jet::kFixedField | jet::kVariableField;
    if (field.type != jet::kDecimal) // Access stores Decimal columns either way
        out.attributes = (field.attributes & ~length) | (DefaultAttributes(field.type) & length);
    if (out.size != field.size || out.attributes != field.attributes)
        remarks.push_back(what + " is stored with size " + std::to_string(out.size) +
                          " and attributes " + std::to_string(out.attributes) + " (" +
                          std::to_string(field.size) + " and " + std::to_string(field.attributes) +
                          " in the source), as Jet 4 stores " + "its type.");
    return out;
}

// Serves for one Build call, as kept_ is filled during it and not cleared. It holds references, so
// the source and the copy must outlive it.
class CopyBuilder {
public:
    CopyBuilder(const SourceSchema& source, CopyDescription& copy) : source_(source), copy_(copy) {}

    ordered_json Build(const std::string& password) {
        ordered_json d;
        d["collatingOrder"] = source_.collatingOrder;
        d["password"] = password;
        d["properties"] = DatabaseProperties(source_.properties, copy_.remarks);
        d["tables"] = ordered_json::array();
        // Table returns nothing for a table without usable fields, and such a table is then absent
        // from the list.
        for (const SourceTable& table : source_.tables)
            if (auto json = Table(table))
                d["tables"].push_back(std::move(*json));
        // Must wait until every table is in the array: a relationship may name a table that comes
        // later, and AddRelationships keeps pointers to the elements, which adding a table could
        // invalidate.
        AddRelationships(d["tables"]);
        d["queries"] = ordered_json::array();
        for (const SourceQuery& query : source_.queries)
            d["queries"].push_back(Query(query));
        return d;
    }

private:
    std::optional<ordered_json> Table(const SourceTable& source) {
        const jet::TableDef& table = source.table;
        ordered_json out{{"name", table.name},
                         {"flags", static_cast<uint32_t>(source.attributes)},
                         {"fields", ordered_json::array()},
                         {"indexes", ordered_json::array()},
                         {"properties", PropertiesJson(table.properties)}};
        std::set<std::string> kept;
        for (const jet::Field& field : table.fields) {
            std::string what = "Field " + Quoted(table.name + "." + field.name);
            // The type is tested before the expression, so a calculated field of an unsupported
            // type gets one note, about its type.
            if (std::string type = UnsupportedType(field.type); !type.empty()) {
                copy_.notes.push_back(what + " is left out: a Jet 4 file cannot hold its type (" +
                                      type + ").");
                continue;
            }
            if (IsCalculated(field)) {
                copy_.notes.push_back(what +
                                      " is left out: a Jet 4 file cannot hold a calculated field.");
                continue;
            }
            kept.insert(FoldCase(field.name));
            out["fields"].push_back(jet::FieldToJson(Jet4Storage(field, what, copy_.remarks)));
        }
        // A table that arrives with no fields is a remark, since the format took nothing from it.
        // One that had fields and lost them all here is a note, beside the notes for those fields.
        if (kept.empty()) {
            (table.fields.empty() ? copy_.remarks : copy_.notes)
                .push_back("Table " + Quoted(table.name) +
                           " is left out: none of its fields is in the copy.");
            return std::nullopt;
        }
        // Recorded only for tables that are written, so Kept answers false for all others.
        kept_[FoldCase(table.name)] = kept;
        for (const jet::Index& index : table.indexes) {
            std::string missing;
            // One absent column is enough to drop the whole index, as an index over the remaining
            // columns would sort differently and, if unique, forbid other rows. With several
            // absent, the last one is named.
            for (const jet::IndexColumn& column : index.columns)
                if (!kept.count(FoldCase(column.name)))
                    missing = column.name;
            if (!missing.empty()) {
                // True when the selection did not exclude the field, so its absence is due to the
                // Jet 4 format and belongs in the notes.
                bool selected = !source_.excludedFields.count(FieldKey(table.name, missing));
                (selected ? copy_.notes : copy_.remarks)
                    .push_back("Index " + Quoted(table.name + "." + index.name) +
                               " is left out: its field " + Quoted(missing) +
                               " is not in the copy.");
                continue;
            }
            // A foreign-key index is written with its relationship (AddRelationships).
            out["indexes"].push_back(jet::IndexToJson(index));
        }
        return out;
    }

    // False for a table that was not written, and false as soon as one of the fields was dropped
    // from it.
    bool Kept(const std::string& table, const std::vector<std::string>& fields) const {
        auto it = kept_.find(FoldCase(table));
        return it != kept_.end() &&
               std::all_of(fields.begin(), fields.end(),
                           [&](const std::string& f) { return it->second.count(FoldCase(f)); });
    }

    // Ties each foreign-key index to its relationship, and adds those relationships that
    // have no index (referential integrity not enforced) as index-less entries.
    void AddRelationships(ordered_json& tables) {
        // The pointers stay valid because the loops below change the indexes inside a table but
        // never add or remove a table.
        std::map<std::string, ordered_json*> byName;
        for (ordered_json& t : tables)
            byName[FoldCase(t["name"].get<std::string>())] = &t;
        std::set<std::string> written;
        for (const jet::Relationship& r : source_.relationships) {
            auto foreign = byName.find(FoldCase(r.table));
            if (foreign == byName.end() || !byName.count(FoldCase(r.referencedTable)))
                continue; // not among the copy's tables
            const std::string what = "Relationship " + Quoted(r.name);
            if (!Kept(r.table, r.fields) || !Kept(r.referencedTable, r.referencedFields)) {
                // Stays true only if the selection excluded no field on either side. A single
                // excluded field makes the loss a remark, even if the format dropped another one.
                bool selected = true;
                for (const std::string& f : r.fields)
                    selected = selected && !source_.excludedFields.count(FieldKey(r.table, f));
                for (const std::string& f : r.referencedFields)
                    selected =
                        selected && !source_.excludedFields.count(FieldKey(r.referencedTable, f));
                (selected ? copy_.notes : copy_.remarks)
                    .push_back(what + " is left out: one of its fields is not in the copy.");
                continue;
            }
            ordered_json references{{"table", r.referencedTable},
                                    {"fields", r.referencedFields},
                                    {"attributes", r.attributes}};
            ordered_json& indexes = (*foreign->second)["indexes"];
            // Looks for a foreign index with the relationship's name in the referencing table. An
            // ordinary index of the same name does not match, and a new entry is then added below.
            auto index = std::find_if(indexes.begin(), indexes.end(), [&](const ordered_json& i) {
                return i["foreign"].get<bool>() &&
                       FoldCase(i["name"].get<std::string>()) == FoldCase(r.name);
            });
            if (index != indexes.end()) {
                (*index)["references"] = references;
            } else {
                std::vector<jet::IndexColumn> columns;
                for (const std::string& f : r.fields)
                    columns.push_back({f, false});
                jet::Index entry;
                entry.name = r.name;
                entry.columns = columns;
                // Marks the entry as belonging to a relationship, so that the final pass treats it
                // like a foreign-key index read from the source.
                entry.foreign = true;
                ordered_json json = jet::IndexToJson(entry);
                json["references"] = references;
                indexes.push_back(json);
            }
            // The key includes the table, because two tables may each have an index of the same
            // name. It must be put together just as in the pass below, or that pass would drop the
            // index again.
            written.insert(FoldCase(r.table) + "." + FoldCase(r.name));
        }
        // Foreign-key indexes whose relationship is not in the copy go with it.
        for (ordered_json& t : tables) {
            // Ordinary indexes always stay. A foreign one stays only if its relationship was
            // written above, so none is left without its references, whether the relationship was
            // skipped or the source has none for it.
            ordered_json kept = ordered_json::array();
            for (ordered_json& i : t["indexes"])
                if (!i["foreign"].get<bool>() ||
                    written.count(FoldCase(t["name"].get<std::string>()) + "." +
                                  FoldCase(i["name"].get<std::string>())))
                    kept.push_back(std::move(i));
            t["indexes"] = std::move(kept);
        }
    }

    ordered_json Query(const SourceQuery& source) {
        ordered_json out{{"name", source.query.name},
                         {"flags", static_cast<uint32_t>(source.attributes)},
                         {"rows", ordered_json::array()}};
        // The rows keep their order and are not compared with the kept tables, so a query over a
        // table or field that was left out is still copied as it is.
        for (const jet::QueryRow& row : source.query.rows)
            out["rows"].push_back(jet::QueryRowToJson(row));
        return out;
    }

    const SourceSchema& source_;
    CopyDescription& copy_;
    std::map<std::string, std::set<std::string>> kept_; // folded table -> folded fields
};

} // namespace

// Whoever fills excludedFields has to use this function too: the lookups compare folded text, so a
// key made from the plain names might not be found.
std::string FieldKey(const std::string& table, const std::string& field) {
    return FoldCase(table) + "." + FoldCase(field);
}

CopyDescription DescribeCopy(const SourceSchema& source, const std::string& password) {
    CopyDescription copy;
    // Build adds to the notes and remarks of copy while it returns the JSON, so copy has to exist
    // first.
    ordered_json json = CopyBuilder(source, copy).Build(password);
    // Converting to plain json sorts the keys of objects but leaves arrays in order, so tables,
    // fields and rows keep their sequence. If parsing throws, the caller gets no notes either, as
    // copy is local.
    copy.description = ParseDescription(nlohmann::json(json));
    return copy;
}

} // namespace jetwrite
