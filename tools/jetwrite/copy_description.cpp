#include "copy_description.h"

#include "text.h"

#include "jet/format.h"

#include <algorithm>
#include <set>

namespace jetwrite {

namespace fmt = jet::format;

namespace {

std::string Quoted(const std::string& name) {
    return "'" + name + "'";
}

// The name of a type a Jet 4 file cannot hold, or empty when it can hold it.
std::string UnsupportedType(int16_t type) {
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
    case jet::kComplex:
        return "attachment or multi-valued";
    default:
        return "type " + std::to_string(type);
    }
}

// A calculated column keeps its expression in the Expression property.
bool IsCalculated(const jet::Field& field) {
    return std::any_of(field.properties.begin(), field.properties.end(),
                       [](const jet::Property& p) { return p.name == "Expression"; });
}

std::vector<Property> WriterProperties(const std::vector<jet::Property>& properties) {
    std::vector<Property> out;
    for (const jet::Property& p : properties)
        out.push_back(WriterProperty(p));
    return out;
}

// The database's properties. AccessVersion tells Access the file format; a value that is
// not a Jet 4 format's (Access 97's, or an ACE file's) is replaced by Access 2000's.
std::vector<Property> DatabaseProperties(const std::vector<jet::Property>& properties,
                                         std::vector<std::string>& notes) {
    std::vector<Property> out;
    bool jet4Version = true;
    for (const jet::Property& p : properties)
        if (p.name == "AccessVersion")
            jet4Version = p.value == "08.50" || p.value == "09.50";
    if (properties.empty() || !jet4Version)
        out = {TextProperty("AccessVersion", fmt::kColText, "08.50", false),
               LongProperty("Build", 6620, false)};
    if (!jet4Version)
        notes.push_back("The database's AccessVersion and Build name a format other than Jet 4; "
                        "the copy has Access 2000's (08.50).");
    for (const jet::Property& p : properties) {
        if (!jet4Version && (p.name == "AccessVersion" || p.name == "Build"))
            continue;
        out.push_back(WriterProperty(p));
    }
    return out;
}

std::string FieldsText(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields)
        out += (out.empty() ? "" : ", ") + f;
    return out;
}

// The fields an index string names ("+A;-B").
std::vector<std::string> IndexFieldNames(const std::string& fields) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= fields.size()) {
        std::size_t end = std::min(fields.find(';', start), fields.size());
        std::string part = fields.substr(start, end - start);
        if (!part.empty() && (part.front() == '+' || part.front() == '-'))
            part.erase(0, 1);
        if (!part.empty())
            names.push_back(part);
        start = end + 1;
    }
    return names;
}

class CopyBuilder {
public:
    CopyBuilder(const SourceSchema& source, CopyDescription& copy)
        : source_(source), copy_(copy) {}

    void Build(const std::string& password) {
        Description& d = copy_.description;
        d.collatingOrder = source_.collatingOrder;
        d.password = password;
        d.databaseProperties = DatabaseProperties(source_.properties, copy_.notes);
        for (const jet::TableDef& table : source_.tables)
            d.tables.push_back(Table(table));
        for (const jet::TableDef& table : source_.tables)
            tableNames_.insert(FoldCase(table.name));
        AddRelationships();
        for (const jet::QueryDef& query : source_.queries)
            d.queries.push_back(Query(query));
    }

private:
    TableSpec Table(const jet::TableDef& table) {
        TableSpec spec;
        spec.name = table.name;
        spec.properties = WriterProperties(table.properties);
        std::set<std::string> kept;
        for (const jet::Field& field : table.fields) {
            std::string what = "Field " + Quoted(table.name + "." + field.name);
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
            spec.fields.push_back(field);
            if (field.properties.empty())
                spec.fieldProperties.push_back(std::nullopt);
            else
                spec.fieldProperties.push_back(WriterProperties(field.properties));
        }
        keptFields_[FoldCase(table.name)] = kept;
        for (const jet::Index& index : table.indexes) {
            // Foreign-key indexes come from the relationships.
            if (index.foreign)
                continue;
            std::string missing;
            for (const std::string& f : IndexFieldNames(index.fields))
                if (!kept.count(FoldCase(f)))
                    missing = f;
            if (!missing.empty()) {
                copy_.notes.push_back("Index " + Quoted(table.name + "." + index.name) +
                                      " is left out: its field " + Quoted(missing) +
                                      " is not in the copy.");
                continue;
            }
            IndexSpec is;
            is.index = index;
            spec.indexes.push_back(std::move(is));
        }
        return spec;
    }

    bool HasFields(const std::string& table, const std::vector<std::string>& fields) const {
        auto it = keptFields_.find(FoldCase(table));
        if (it == keptFields_.end())
            return false;
        return std::all_of(fields.begin(), fields.end(),
                           [&](const std::string& f) { return it->second.count(FoldCase(f)); });
    }

    void AddRelationships() {
        for (const jet::Relationship& r : source_.relationships) {
            if (!tableNames_.count(FoldCase(r.table)) ||
                !tableNames_.count(FoldCase(r.referencedTable)))
                continue; // not among the selected tables
            std::string what = "Relationship " + Quoted(r.name);
            if (!HasFields(r.table, r.fields) || !HasFields(r.referencedTable, r.referencedFields)) {
                copy_.notes.push_back(what + " is left out: one of its fields (" +
                                      FieldsText(r.fields) + " -> " +
                                      FieldsText(r.referencedFields) + ") is not in the copy.");
                continue;
            }
            copy_.description.relationships.push_back(r);
        }
    }

    QuerySpec Query(const jet::QueryDef& query) {
        QuerySpec spec;
        spec.name = query.name;
        for (const jet::QueryRow& row : query.rows) {
            QueryRowSpec r;
            r.attribute = static_cast<uint8_t>(row.attribute);
            r.flag = static_cast<int16_t>(row.flag);
            r.name1 = row.name1;
            r.name2 = row.name2;
            r.expression = row.expression;
            if (row.order)
                r.order = static_cast<uint32_t>(*row.order);
            r.extra = row.extra;
            spec.rows.push_back(std::move(r));
        }
        return spec;
    }

    const SourceSchema& source_;
    CopyDescription& copy_;
    std::set<std::string> tableNames_;
    std::map<std::string, std::set<std::string>> keptFields_;
};

} // namespace

Property WriterProperty(const jet::Property& p) {
    Property out;
    out.name = p.name;
    out.type = p.type;
    out.ddl = p.ddl;
    if (p.type == fmt::kColText || p.type == fmt::kColMemo)
        out.value = Ucs2Bytes(p.value);
    else
        out.value.assign(p.value.begin(), p.value.end());
    return out;
}

CopyDescription DescribeCopy(const SourceSchema& source, const std::string& password) {
    CopyDescription copy;
    CopyBuilder(source, copy).Build(password);
    return copy;
}

} // namespace jetwrite
