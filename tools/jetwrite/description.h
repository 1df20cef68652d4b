// The schema a database file is written from, parsed and checked from its JSON form
// (the shape `castorel schema` prints, plus a few members only the writer reads).
#pragma once

#include "jet/model/database.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace jetwrite {

// A description that cannot be written; what() names the object and the fault.
class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxFields = 255;
inline constexpr std::size_t kMaxIndexes = 32;
inline constexpr std::size_t kMaxIndexColumns = 10;
inline constexpr std::size_t kMaxNameLength = 64;
inline constexpr std::size_t kMaxPasswordLength = 20;
inline constexpr int32_t kMaxTextSize = 255;   // characters
inline constexpr int32_t kMaxBinarySize = 510; // bytes

// MSysObjects.Flags bits the "hidden" and "system" members set.
inline constexpr uint32_t kObjectFlagHidden = 0x00000008u;
inline constexpr uint32_t kObjectFlagSystem = 0x00000002u;

struct IndexColumn {
    std::size_t field = 0; // position in the table's fields
    bool ascending = true;

    bool operator==(const IndexColumn&) const = default;
};

// The primary side of a foreign-key index: the relationship it stands for.
struct Reference {
    std::string table;
    std::vector<std::string> fields;
    bool enforced = true;
    bool cascadeUpdates = false;
    bool cascadeDeletes = false;
    // MSysRelationships.grbit bits beyond those three (one-to-one, inherited, join type).
    uint32_t otherAttributes = 0;
};

struct IndexDescription {
    jet::Index index;
    std::vector<IndexColumn> columns;
    std::optional<Reference> references; // set exactly when index.foreign
};

struct TableSpec {
    std::string name;
    uint32_t flags = 0; // MSysObjects.Flags
    std::vector<jet::Field> fields;
    std::vector<IndexDescription> indexes;
    // The table's own properties, in stored order. A field's are its `properties` when it
    // has any, else those its members give (DefaultValue, ValidationRule, ValidationText,
    // Required, AllowZeroLength).
    std::vector<jet::Property> properties;
};

// One MSysQueries row; null members are stored as null columns.
struct QueryRowSpec {
    uint8_t attribute = 0;
    std::optional<int16_t> flag;
    std::optional<std::string> name1;
    std::optional<std::string> name2;
    std::optional<std::string> expression;
    std::optional<uint32_t> order;
    std::optional<int32_t> extra; // LvExtra: the size of a Text parameter
};

struct QuerySpec {
    std::string name;
    uint32_t flags = 0; // MSysObjects.Flags without the query-type bits
    std::vector<QueryRowSpec> rows;
};

// A linked table: its MSysObjects row only (no definition is stored for it).
struct LinkSpec {
    std::string name;
    bool odbc = false;       // Type 4 (ODBC) rather than 6 (a Jet or ISAM file)
    uint32_t flags = 0;      // MSysObjects.Flags as stored
    std::string database;    // the linked file (Type 6)
    std::string connect;     // the connect string
    std::string foreignName; // the table's name in its own database
};

// Linked tables' Database and Connect are stored in their row, so they stay short.
inline constexpr std::size_t kMaxLinkTextBytes = 64;

struct Description {
    int32_t collatingOrder = 1033; // sort-order LCID
    uint8_t sortOrder = 0;         // sort-order version: 0 General legacy
    uint16_t codePage = 1252;
    double creationDate = 45292.5; // OLE date; its whole part masks the password
    std::string password;
    // The properties of the database (MSysDb), in stored order; nullopt: Access 2000's
    // AccessVersion and Build.
    std::optional<std::vector<jet::Property>> databaseProperties;
    std::vector<TableSpec> tables;
    std::vector<QuerySpec> queries;
    std::vector<LinkSpec> links;
};

// Parses and checks a description; throws DescriptionError. Sizes and attributes the
// type fixes are filled in when the description leaves them out.
Description ParseDescription(const nlohmann::json& json);

// The default Field.Size and Field.Attributes of a type.
int32_t DefaultSize(int16_t type);
int32_t DefaultAttributes(int16_t type);

} // namespace jetwrite
