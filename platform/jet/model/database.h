// The schema model of an open Access database, as the rest of the program reads it.
#pragma once

#include "jet/model/errors.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

// DAO's TableType values of a listing row.
inline constexpr int16_t kTableTypeTable = 1;
inline constexpr int16_t kTableTypeQuery = 5;

struct TableListingRow {
    std::string name;
    int16_t tableType = kTableTypeTable;
    int32_t attributes = 0;

    bool operator==(const TableListingRow&) const = default;
};

// DAO Field.Type codes.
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
    kDecimal = 20,
    kDateTimeExtended = 26,
};

// DAO Field.Attributes bits.
inline constexpr int32_t kFixedField = 1;
inline constexpr int32_t kVariableField = 2;
inline constexpr int32_t kAutoIncrField = 16;
inline constexpr int32_t kHyperlinkField = 32768;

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

    bool operator==(const Field&) const = default;
};

struct Index {
    std::string name;
    std::string fields; // "+A;-B"
    bool primary = false;
    bool unique = false;
    bool required = false;
    bool ignoreNulls = false;
    bool foreign = false;

    bool operator==(const Index&) const = default;
};

struct TableDef {
    std::string name;
    std::vector<Field> fields;
    std::vector<Index> indexes;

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

struct QueryDef {
    std::string name;
    int type = 1; // 1 select ... 9 union, as the stored rows say
    std::string sql;

    bool operator==(const QueryDef&) const = default;
};

// An open database. What an implementation keeps between calls:
// - the in-process reader (MdbDatabase) reads the catalogue once, at the open, and answers
//   ListTables from it; it reads a table's definition afresh on every TableDefs call, and
//   the stored-query rows once, at the first query asked for;
// - the host client (OpenOptions::isolated) keeps the listing its open read, and at the
//   first TableDefs or OpenQueryDef takes a snapshot of every table and query in one
//   request. It answers from both while the file's size and modification time stay as
//   they were, and asks the host again (a new listing, a new snapshot) once either
//   changes. When the snapshot fails (one object crashes or hangs the host) it asks the
//   host for each object on its own from then on.
class Database {
public:
    virtual ~Database() = default;

    // The path exactly as it was given to OpenDatabase.
    virtual std::string Name() const = 0;
    // The sort order as a language identifier (1033 General).
    virtual int32_t CollatingOrder() const = 0;
    // Every child of the "Tables" container, system objects included, ordered by name
    // without regard to case.
    virtual std::vector<TableListingRow> ListTables() = 0;
    // The table of that name (matched without regard to case); EngineError when unknown
    // or unreadable.
    virtual TableDef TableDefs(const std::string& name) = 0;
    // The stored query of that name, opened for reading.
    virtual QueryDef OpenQueryDef(const std::string& name) = 0;
    // The stored query of that name, from the collection.
    virtual QueryDef QueryDefs(const std::string& name) { return OpenQueryDef(name); }
    // Every relationship between user tables, ordered by name without regard to case;
    // EngineError when they cannot be read.
    virtual std::vector<Relationship> Relationships() = 0;
    virtual void Close() = 0;
};

} // namespace jet
