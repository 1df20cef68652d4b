// The schema model of an open Access database, as the rest of the program reads it.
#pragma once

#include "jet/model/errors.h"
#include "jet/model/query_row.h"
#include "jet/model/table_renderer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

// DAO's TableType values of a listing row.
inline constexpr int16_t kTableTypeTable = 1;
inline constexpr int16_t kTableTypeQuery = 5;
// TableDef.Attributes bits of linked tables.
inline constexpr uint32_t kAttachExclusive = 0x00010000u;
inline constexpr uint32_t kAttachSavePassword = 0x00020000u;
inline constexpr uint32_t kAttachedOdbc = 0x20000000u;
inline constexpr uint32_t kAttachedTable = 0x40000000u;

struct TableListingRow {
    std::string name;
    int16_t tableType = kTableTypeTable;
    int32_t attributes = 0;

    bool operator==(const TableListingRow&) const = default;
};

// DAO Field.Type codes (DAO's DataTypeEnum).
enum FieldType : int16_t {
    kBoolean = 1,
    kByte = 2,
    kInteger = 3,
    kLong = 4,
    kCurrency = 5,
    kSingle = 6,
    kDouble = 7,
    kDate = 8,
    kBinary = 9,
    kText = 10,
    kLongBinary = 11,
    kMemo = 12,
    kGuid = 15,
    kBigInt = 16,
    kVarBinary = 17,
    kChar = 18,
    kNumeric = 19,
    kDecimal = 20,
    kFloat = 21,
    kTime = 22,
    kTimeStamp = 23,
    // An extended date and time column; DAO's list has no constant for it.
    kDateTimeExtended = 26,
    // Multi-valued fields: an attachment, or a list of values of one type.
    kAttachment = 101,
    kComplexByte = 102,
    kComplexInteger = 103,
    kComplexLong = 104,
    kComplexSingle = 105,
    kComplexDouble = 106,
    kComplexGuid = 107,
    kComplexDecimal = 108,
    kComplexText = 109,
};

// DAO Field.Attributes bits.
inline constexpr int32_t kFixedField = 1;
inline constexpr int32_t kVariableField = 2;
inline constexpr int32_t kAutoIncrField = 16;
inline constexpr int32_t kHyperlinkField = 32768;

// A property as the file stores it for the database, a table or a field: Captions,
// formats, input masks, lookup settings and every other one, not only those Field has
// members for.
struct Property {
    std::string name;
    uint8_t type = 0;  // Jet data type of the value: 1 Boolean ... 10 Text, 12 Memo, 15 GUID
    bool ddl = false;  // set by data definition (Access marks the DAO properties so)
    std::string value; // Text and Memo: the text (UTF-8); other types: the stored bytes

    bool operator==(const Property&) const = default;
};

struct Field {
    std::string name;
    int16_t type = kText;
    int32_t size = 0;
    int32_t attributes = kVariableField;
    bool required = false;
    bool allowZeroLength = false;
    std::string defaultValue;
    std::string validationRule;
    std::string validationText;
    // The expression of a calculated field (ACE); empty for every other field.
    std::string expression;
    // Decimal fields: digits in all and after the point.
    int precision = 0;
    int scale = 0;
    // The column's sort order (LCID) as stored; 0 when the file keeps none per column.
    int32_t collatingOrder = 0;
    // Text and Memo kept in Jet 4's compressed form (DAO's UnicodeCompression).
    bool unicodeCompression = false;
    // Every stored property of the field, in stored order.
    std::vector<Property> properties{};

    bool operator==(const Field&) const = default;
};

// One column of an index, by its field's name.
struct IndexColumn {
    std::string name;
    bool descending = false;

    bool operator==(const IndexColumn&) const = default;
};

struct Index {
    std::string name;
    std::vector<IndexColumn> columns; // in key order
    bool primary = false;
    bool unique = false;
    bool required = false;
    bool ignoreNulls = false;
    bool foreign = false;

    bool operator==(const Index&) const = default;
};

// DAO's Fields text of an index: each name after "+" or "-", joined by ";" ("+A;-B"). A name
// that itself holds ";" cannot be told apart in it: build statements from the columns.
inline std::string IndexFieldsText(const std::vector<IndexColumn>& columns) {
    std::string text;
    for (const IndexColumn& column : columns) {
        if (!text.empty())
            text += ';';
        text += (column.descending ? '-' : '+') + column.name;
    }
    return text;
}

// The columns of a Fields text that a person wrote (a description, a test): names are cut at
// ";" and trimmed of blanks, a name without sign is ascending, empty names are skipped.
inline std::vector<IndexColumn> ParseIndexFieldsText(std::string_view text) {
    std::vector<IndexColumn> columns;
    while (!text.empty()) {
        const std::size_t separator = text.find(';');
        std::string_view token = text.substr(0, separator);
        text =
            separator == std::string_view::npos ? std::string_view() : text.substr(separator + 1);
        const std::size_t first = token.find_first_not_of(' ');
        if (first == std::string_view::npos)
            continue;
        token = token.substr(first, token.find_last_not_of(' ') - first + 1);
        IndexColumn column;
        if (token.front() == '+' || token.front() == '-') {
            column.descending = token.front() == '-';
            token.remove_prefix(1);
        }
        column.name = std::string(token);
        columns.push_back(std::move(column));
    }
    return columns;
}

struct TableDef {
    std::string name;
    std::vector<Field> fields;
    std::vector<Index> indexes;
    // The table's own stored properties, in stored order.
    std::vector<Property> properties{};

    bool operator==(const TableDef&) const = default;
};

// DAO Relation.Attributes bits, as MSysRelationships.grbit stores them.
inline constexpr int32_t kRelationUnique = 0x1; // one-to-one
inline constexpr int32_t kRelationDontEnforce = 0x2;
inline constexpr int32_t kRelationInherited = 0x4;
inline constexpr int32_t kRelationUpdateCascade = 0x100;
inline constexpr int32_t kRelationDeleteCascade = 0x1000;
inline constexpr int32_t kRelationLeft = 0x1000000;
inline constexpr int32_t kRelationRight = 0x2000000;

// A relationship between two tables: the fields of `table` (the foreign side) refer, pair by
// pair, to the fields of `referencedTable` (the primary side).
struct Relationship {
    std::string name;
    std::string table;
    std::string referencedTable;
    std::vector<std::string> fields;
    std::vector<std::string> referencedFields;
    int32_t attributes = 0;

    bool enforced() const { return (attributes & kRelationDontEnforce) == 0; }
    bool cascadeUpdates() const { return (attributes & kRelationUpdateCascade) != 0; }
    bool cascadeDeletes() const { return (attributes & kRelationDeleteCascade) != 0; }
    bool oneToOne() const { return (attributes & kRelationUnique) != 0; }

    bool operator==(const Relationship&) const = default;
};

// One table or stored query, as a caller names what it will read.
struct ObjectRef {
    std::string name;
    bool query = false;
    // For a table: the renderer it is asked for with (RenderTable); empty for TableDefs.
    std::string renderer{};
    // For a query: asked for with QueryText, without its stored rows.
    bool textOnly = false;

    bool operator==(const ObjectRef&) const = default;
};

struct QueryDef {
    std::string name;
    int type = 1; // 1 select ... 9 union, as the stored rows say
    std::string sql;
    // The stored rows the text is rebuilt from, in stored order.
    std::vector<QueryRow> rows{};

    bool operator==(const QueryDef&) const = default;
};

// An open database. What an implementation keeps between calls:
// - the in-process reader (MdbDatabase) reads the catalogue once, at the open, and answers
//   ListTables from it; it reads a table's definition afresh on every TableDefs call, and
//   the stored-query rows once, at the first query asked for;
// - the host client (OpenOptions::isolated) keeps the listing its open read. The objects
//   of a WillRead plan are asked for in one request (a long plan shared among several
//   hosts) and come back one by one as the hosts read them; it keeps only those read
//   ahead of the one asked for. A host that crashes, hangs or garbles its answer fails
//   that object alone, and the plan goes on with a fresh host. Any other object is asked
//   for on its own when it is wanted. It checks that the file at the path is still the one
//   opened (device, inode, size, modification time) before every request of its own, and
//   for a plan once each time answers arrive, before any of them is used; once it is not,
//   that call and every later one fail at once with FileChangedError's message, and
//   nothing more is read.
class Database {
public:
    virtual ~Database() = default;

    // The path exactly as it was given to OpenDatabase.
    virtual std::string Name() const = 0;
    // The sort order as a language identifier (1033 General).
    virtual int32_t CollatingOrder() const = 0;
    // The database's own stored properties, in stored order.
    virtual std::vector<Property> Properties() { return {}; }
    // Every child of the "Tables" container, system objects included, ordered by name
    // without regard to case.
    virtual std::vector<TableListingRow> ListTables() = 0;
    // The table of that name (matched without regard to case); EngineError when unknown
    // or unreadable.
    virtual TableDef TableDefs(const std::string& name) = 0;
    // The table of that name written by the renderer registered under that name; EngineError
    // as TableDefs gives, and when no such renderer is registered. The engine host renders
    // in its own process and sends only the text.
    virtual RenderedTable RenderTable(const std::string& name, std::string_view renderer);
    // The stored query of that name, opened for reading.
    virtual QueryDef OpenQueryDef(const std::string& name) = 0;
    // The stored query of that name, from the collection.
    virtual QueryDef QueryDefs(const std::string& name) { return OpenQueryDef(name); }
    // The stored query's name, type and text, without the stored rows (for callers that need
    // no more: the engine host then sends only the text).
    virtual QueryDef QueryText(const std::string& name) {
        QueryDef query = OpenQueryDef(name);
        query.rows.clear();
        return query;
    }
    // The caller is about to ask for these objects (TableDefs for a table, or RenderTable for
    // one with a renderer; OpenQueryDef or QueryDefs for a query, or QueryText for one marked
    // textOnly), each once and in this order; an
    // implementation may read them ahead, and keeps only those not yet asked for. Asking for other
    // objects, or in another order, still works. A later call replaces the plan.
    virtual void WillRead(std::vector<ObjectRef> objects) { (void)objects; }
    // Every relationship between user tables, ordered by name without regard to case;
    // EngineError when they cannot be read.
    virtual std::vector<Relationship> Relationships() = 0;
    virtual void Close() = 0;
};

} // namespace jet
