/*
 * Sorts the rows of a stored query and deals them out by attribute into a RowSet, so that each
 * clause's rows sit in a member of their own. GroupRows sorts pointers with ComesBefore, then
 * moves each row it keeps into a vector or, through SetOnce, into a single slot. START and END
 * rows are only counted. The counts and the type code are checked last, and a fault throws, so a
 * caller gets a whole RowSet or none.
 */
#include "jet/reader/querysql/row_set.h"

#include "jet/reader/querysql/row_error.h"

#include <algorithm>
#include <string>

namespace jet::querysql {
namespace {

bool ComesBefore(const QueryRow& a, const QueryRow& b) {
    if (a.attribute != b.attribute) {
        return a.attribute < b.attribute;
    }
    return a.order < b.order; // an absent order sorts first
}

// The filled slot is itself the mark that such a row came before. The message starts with "it"
// because the query's name is added later.
void SetOnce(std::optional<QueryRow>& slot, QueryRow& row, const char* what) {
    if (slot) {
        throw RowError(std::string("it has more than one ") + what + " row");
    }
    slot = std::move(row);
}

} // namespace

RowSet GroupRows(std::vector<QueryRow> rows) {
    // The rows stay where they are; their order is sorted instead.
    std::vector<QueryRow*> sorted;
    sorted.reserve(rows.size());
    for (QueryRow& row : rows) {
        sorted.push_back(&row);
    }
    // Rows equal in attribute and order keep the sequence they came in. Orders 2, none, 1 within
    // one clause come out as none, 1, 2.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QueryRow* a, const QueryRow* b) { return ComesBefore(*a, *b); });
    RowSet set;
    int starts = 0;
    int ends = 0;
    for (QueryRow* sortedRow : sorted) {
        QueryRow& row = *sortedRow;
        switch (row.attribute) {
        case kStart:
            ++starts;
            break;
        case kEnd:
            ++ends;
            break;
        case kType:
            SetOnce(set.type, row, "query type");
            break;
        case kParameter:
            set.parameters.push_back(std::move(row));
            break;
        case kOptions:
            SetOnce(set.options, row, "options");
            break;
        case kRemoteDatabase:
            SetOnce(set.remoteDatabase, row, "external database");
            break;
        case kSource:
            set.sources.push_back(std::move(row));
            break;
        case kColumn:
            set.columns.push_back(std::move(row));
            break;
        case kJoin:
            set.joins.push_back(std::move(row));
            break;
        case kWhere:
            SetOnce(set.where, row, "WHERE");
            break;
        case kGroupBy:
            set.groupBy.push_back(std::move(row));
            break;
        case kHaving:
            SetOnce(set.having, row, "HAVING");
            break;
        case kOrderBy:
            set.orderBy.push_back(std::move(row));
            break;
        default:
            throw RowError("it has a row of the unknown attribute " +
                           std::to_string(row.attribute));
        }
    }
    // These checks follow the loop, so an unknown attribute is reported first. No rows at all
    // gives the missing START message.
    if (starts != 1) {
        throw RowError(starts == 0 ? "its START row is missing" : "it has more than one START row");
    }
    if (ends != 1) {
        throw RowError(ends == 0 ? "its END row is missing" : "it has more than one END row");
    }
    const int code = set.TypeCode();
    if (code < kSelect || code > kUnion) {
        throw RowError("its type code " + std::to_string(code) + " is unknown");
    }
    return set;
}

} // namespace jet::querysql
