// The rows of one stored query, sorted and grouped by what they describe.
#pragma once

#include "jet/model/query_row.h"
#include "jet/reader/format.h"

#include <optional>
#include <vector>

namespace jet::querysql {

// MSysQueries attribute codes, by what they describe here.
enum Attribute : int {
    kStart = format::kQueryAttrStart,
    kType = format::kQueryAttrType,
    kParameter = format::kQueryAttrParameter,
    kOptions = format::kQueryAttrFlags,
    kRemoteDatabase = format::kQueryAttrRemoteDb,
    kSource = format::kQueryAttrTable,
    kColumn = format::kQueryAttrColumn,
    kJoin = format::kQueryAttrJoin,
    kWhere = format::kQueryAttrWhere,
    kGroupBy = format::kQueryAttrGroupBy,
    kHaving = format::kQueryAttrHaving,
    kOrderBy = format::kQueryAttrOrderBy,
    kEnd = format::kQueryAttrEnd,
};

// Query type codes of the type row.
enum QueryType : int {
    kSelect = 1,
    kMakeTable = 2,
    kAppend = 3,
    kUpdate = 4,
    kDelete = 5,
    kCrosstab = 6,
    kDataDefinition = 7,
    kPassThrough = 8,
    kUnion = 9,
};

// Bits of the options row.
inline constexpr int kOutputAllFields = 0x01;
inline constexpr int kDistinct = 0x02;
inline constexpr int kOwnerAccess = 0x04;
inline constexpr int kDistinctRow = 0x08;
inline constexpr int kTop = 0x10;
inline constexpr int kPercent = 0x20;

struct RowSet {
    std::optional<QueryRow> type;
    std::vector<QueryRow> parameters;
    std::optional<QueryRow> options;
    std::optional<QueryRow> remoteDatabase;
    std::vector<QueryRow> sources;
    std::vector<QueryRow> columns;
    std::vector<QueryRow> joins;
    std::optional<QueryRow> where;
    std::vector<QueryRow> groupBy;
    std::optional<QueryRow> having;
    std::vector<QueryRow> orderBy;

    // The type row's code; a query saved without one is a select.
    int TypeCode() const { return type ? type->flag : kSelect; }
    // The options row's bits; a query saved without one has none.
    int Options() const { return options ? options->flag : 0; }
};

// Sorts the rows stably by attribute and order (no order first) and groups them. Throws
// RowError when a START or END row is missing or repeated, an attribute is unknown, a
// single-row attribute comes twice or the type code is outside 1..9.
RowSet GroupRows(std::vector<QueryRow> rows);

} // namespace jet::querysql
