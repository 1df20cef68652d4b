/*
 * Groups the rows of a stored query by role and writes the SQL statement its type code calls for.
 * One function per statement kind puts shared clause helpers together in the order SQL needs; the
 * two kinds stored as finished text are returned without reassembly. The clause helpers return an
 * empty string when their rows are absent, so they can be concatenated without tests. Rows that
 * make no sense raise RowError at the place where they are used, and the entry point turns that
 * into an EngineError with the query's name.
 */
#include "jet/reader/querysql/query_sql.h"

#include "jet/model/database.h"
#include "jet/reader/querysql/from_clause.h"
#include "jet/reader/querysql/identifier.h"
#include "jet/reader/querysql/row_error.h"
#include "jet/reader/querysql/row_set.h"

#include <functional>

namespace jet {
namespace {

using namespace querysql;

// Clauses put this in front of themselves, so an absent clause leaves no blank line.
constexpr const char* kNewLine = "\r\n";
// The alias names that mark the two halves of a union.
constexpr const char* kUnionFirstPart = "X7YZ_____1";
constexpr const char* kUnionSecondPart = "X7YZ_____2";
// Column flags.
constexpr int kValuesItem = 0x8000;
// These roles are the flags of crosstab column rows; the row heading flag also picks the GROUP BY
// rows to write.
constexpr int kCrosstabValue = 0;
constexpr int kCrosstabColumnHeading = 1;
constexpr int kCrosstabRowHeading = 2;

std::string Join(const std::vector<QueryRow>& rows,
                 const std::function<std::string(const QueryRow&)>& item) {
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
        text += (i == 0 ? "" : ", ") + item(rows[i]);
    }
    return text;
}

// Copies the rows whose flag is exactly this one, in their given order.
std::vector<QueryRow> WithFlag(const std::vector<QueryRow>& rows, int flag) {
    std::vector<QueryRow> result;
    for (const QueryRow& row : rows) {
        if (row.flag == flag) {
            result.push_back(row);
        }
    }
    return result;
}

// The result refers into the row, which must outlive it. The second argument only names the clause
// in the error.
const std::string& Expression(const QueryRow& row, const char* what) {
    if (!row.expression) {
        throw RowError(std::string("a ") + what + " row has no expression");
    }
    return *row.expression;
}

// Stored text of data-definition, pass-through and union rows ends in a NUL.
std::string Verbatim(const std::string& text) {
    // Removes trailing NULs only; one in the middle stays. For empty or all-NUL text the search
    // gives npos, and npos + 1 wraps to 0, which leaves an empty string.
    return text.substr(0, text.find_last_not_of('\0') + 1);
}

std::string ParameterType(const QueryRow& row) {
    switch (row.flag) {
    case 0:
        return "Value";
    case 1:
        return "Bit";
    case 2:
        return "Byte";
    case 3:
        return "Short";
    case 4:
        return "Long";
    case 5:
        return "Currency";
    case 6:
        return "IEEESingle";
    case 7:
        return "IEEEDouble";
    case 8:
        return "DateTime";
    case 9:
        return "Binary";
    case 10:
        // A length of 50 gives "Text ( 50 )"; a missing or zero length gives plain "Text".
        return row.extra && *row.extra > 0 ? "Text ( " + std::to_string(*row.extra) + " )" : "Text";
    case 11:
        return "LongBinary";
    case 12: // Memo
        return "Text";
    case 15:
        return "Guid";
    default:
        throw RowError("the parameter '" + row.name1.value_or("") + "' has the unknown type " +
                       std::to_string(row.flag));
    }
}

// Goes in front of the statement on a line of its own, such as "PARAMETERS [Start Date]
// DateTime;".
std::string ParametersLine(const RowSet& q) {
    if (q.parameters.empty()) {
        return "";
    }
    return "PARAMETERS " +
           Join(q.parameters,
                [](const QueryRow& row) {
                    if (!row.name1 || row.name1->empty()) {
                        throw RowError("a parameter has no name");
                    }
                    return QuoteQualifiedName(*row.name1) + " " + ParameterType(row);
                }) +
           ";" + kNewLine;
}

// DISTINCT / DISTINCTROW and TOP n [PERCENT], each followed by a space.
std::string Predicate(const RowSet& q) {
    const int options = q.Options();
    std::string text;
    // DISTINCT wins when both bits are set.
    if (options & kDistinct) {
        text = "DISTINCT ";
    } else if (options & kDistinctRow) {
        text = "DISTINCTROW ";
    }
    if (options & kTop) {
        if (!q.options->name1 || q.options->name1->empty()) {
            throw RowError("its TOP option has no count");
        }
        // The count is kept as text: "10" with the percent bit gives "TOP 10 PERCENT ".
        text += "TOP " + *q.options->name1 + ((options & kPercent) ? " PERCENT " : " ");
    }
    return text;
}

// The expression is SQL text already and is copied as it is; only the alias is a name that may
// need brackets.
std::string OutputColumn(const QueryRow& row) {
    std::string text = Expression(row, "column");
    if (row.name1) {
        text += " AS " + QuoteName(*row.name1);
    }
    return text;
}

// The star comes last: a and b with all fields give "a, b, *". No columns and no star give an
// empty list, which DELETE can have.
std::string ColumnList(const std::vector<QueryRow>& columns, bool allFields) {
    std::string text = Join(columns, OutputColumn);
    if (allFields) {
        text += text.empty() ? "*" : ", *";
    }
    return text;
}

// " IN 'path' [type]" for an external database, or nothing.
std::string InClause(const std::optional<std::string>& path,
                     const std::optional<std::string>& type) {
    // An empty type counts as absent. A type without a path still needs the quotes, as in " IN ''
    // [ODBC;]".
    const bool hasType = type && !type->empty();
    if (!path && !hasType) {
        return "";
    }
    return " IN '" + path.value_or("") + "'" + (hasType ? " " + Bracketed(*type) : "");
}

std::string RemoteIn(const RowSet& q) {
    return q.remoteDatabase ? InClause(q.remoteDatabase->name1, q.remoteDatabase->expression) : "";
}

std::string FromClause(const RowSet& q) {
    if (q.sources.empty() && q.joins.empty()) {
        return "";
    }
    // The parentheses make a std::string first; without them two character pointers would be
    // added, which does not compile.
    return kNewLine + ("FROM " + BuildFromList(q.sources, q.joins)) + RemoteIn(q);
}

std::string OrderItem(const QueryRow& row) {
    const std::string& expression = Expression(row, "ORDER BY");
    // No direction, or an empty one, means ascending, which is written without a keyword.
    const std::string direction = row.name1.value_or("");
    if (direction == "D" || direction == "d") {
        return expression + " DESC";
    }
    if (!direction.empty()) {
        throw RowError("an ORDER BY row has the unknown direction '" + direction + "'");
    }
    return expression;
}

std::string OrderByClause(const RowSet& q) {
    return q.orderBy.empty() ? "" : kNewLine + ("ORDER BY " + Join(q.orderBy, OrderItem));
}

// WHERE, GROUP BY, HAVING and ORDER BY, each on its own line.
std::string FilterClauses(const RowSet& q, const std::vector<QueryRow>& groupBy) {
    // The GROUP BY rows come in as an argument because a crosstab writes only some of its own.
    std::string text;
    if (q.where) {
        text += kNewLine + ("WHERE " + Expression(*q.where, "WHERE"));
    }
    if (!groupBy.empty()) {
        text += kNewLine + ("GROUP BY " + Join(groupBy, [](const QueryRow& row) {
                                return Expression(row, "GROUP BY");
                            }));
    }
    if (q.having) {
        text += kNewLine + ("HAVING " + Expression(*q.having, "HAVING"));
    }
    return text + OrderByClause(q);
}

std::string OwnerAccess(const RowSet& q) {
    // One operand has to be a std::string, as two character pointers cannot be added.
    return (q.Options() & kOwnerAccess) ? kNewLine + std::string("WITH OWNERACCESS OPTION") : "";
}

// Used for make-table and append, whose type row carries the target. The result refers into that
// row.
const std::string& TargetName(const RowSet& q) {
    if (!q.type->name1 || q.type->name1->empty()) {
        throw RowError("it names no target table");
    }
    return *q.type->name1;
}

// The target's database is held in the type row, with its path in name2. RemoteIn covers the
// sources, whose path is in name1 of a separate row.
std::string TargetIn(const RowSet& q) {
    return InClause(q.type->name2, q.type->expression);
}

// A make-table query is a SELECT with INTO between the column list and FROM, so both kinds share
// this function.
std::string SelectStatement(const RowSet& q) {
    std::string into;
    if (q.TypeCode() == kMakeTable) {
        into = " INTO " + QuoteQualifiedName(TargetName(q)) + TargetIn(q);
    }
    return "SELECT " + Predicate(q) + ColumnList(q.columns, q.Options() & kOutputAllFields) + into +
           FromClause(q) + FilterClauses(q, q.groupBy) + OwnerAccess(q);
}

std::string AppendStatement(const RowSet& q) {
    std::vector<QueryRow> values;
    std::vector<QueryRow> selected;
    std::vector<QueryRow> targets;
    // The mask keeps the low 16 bits, so a flag of 0x8000 that was read as the negative number
    // -32768 still counts as a VALUES item. Targets are collected in the same pass, which keeps
    // the field list in the order of the values or columns it belongs to.
    for (const QueryRow& row : q.columns) {
        ((row.flag & 0xFFFF) == kValuesItem ? values : selected).push_back(row);
        if (row.name2) {
            targets.push_back(row);
        }
    }
    // One INSERT can take its data from VALUES or from a SELECT, not from both.
    if (!values.empty() && !selected.empty()) {
        throw RowError("it mixes VALUES items with SELECT columns");
    }
    std::string text = "INSERT INTO " + QuoteQualifiedName(TargetName(q));
    if (!targets.empty()) {
        text += " ( " +
                Join(targets, [](const QueryRow& row) { return QuoteQualifiedName(*row.name2); }) +
                " )";
    }
    text += TargetIn(q) + kNewLine;
    if (!values.empty()) {
        return text + "VALUES (" +
               Join(values, [](const QueryRow& row) { return Expression(row, "VALUES"); }) + ")" +
               OwnerAccess(q);
    }
    return text + "SELECT " + Predicate(q) + ColumnList(selected, q.Options() & kOutputAllFields) +
           FromClause(q) + FilterClauses(q, q.groupBy) + OwnerAccess(q);
}

std::string UpdateStatement(const RowSet& q) {
    // Checked here because BuildFromList would return an empty text for no sources.
    if (q.sources.empty()) {
        throw RowError("it names no table to update");
    }
    // Here name2 is the field to set and the expression its new value.
    const std::string assignments = Join(q.columns, [](const QueryRow& row) {
        if (!row.name2 || row.name2->empty()) {
            throw RowError("a SET row names no field");
        }
        return QuoteQualifiedName(*row.name2) + " = " + Expression(row, "SET");
    });
    // The table list follows UPDATE directly, so it is built without the FROM keyword, and its IN
    // clause has to stand before SET.
    return "UPDATE " + Predicate(q) + BuildFromList(q.sources, q.joins) + RemoteIn(q) + " SET " +
           assignments + FilterClauses(q, q.groupBy) + OwnerAccess(q);
}

std::string DeleteStatement(const RowSet& q) {
    return "DELETE " + Predicate(q) + ColumnList(q.columns, q.Options() & kOutputAllFields) +
           FromClause(q) + FilterClauses(q, q.groupBy) + OwnerAccess(q);
}

// The error includes the count, for example "it has 0 PIVOT rows instead of one".
QueryRow SingleColumn(const std::vector<QueryRow>& rows, const char* what) {
    if (rows.size() != 1) {
        throw RowError(std::string("it has ") + std::to_string(rows.size()) + " " + what +
                       " rows instead of one");
    }
    return rows.front();
}

std::string CrosstabStatement(const RowSet& q) {
    // Roles are checked up front, because the WithFlag calls below would silently drop a column
    // with an unknown one.
    for (const QueryRow& row : q.columns) {
        if (row.flag != kCrosstabValue && row.flag != kCrosstabColumnHeading &&
            row.flag != kCrosstabRowHeading) {
            throw RowError("a crosstab column has the unknown role " + std::to_string(row.flag));
        }
    }
    const QueryRow value = SingleColumn(WithFlag(q.columns, kCrosstabValue), "TRANSFORM");
    const QueryRow pivot = SingleColumn(WithFlag(q.columns, kCrosstabColumnHeading), "PIVOT");
    // The value goes into TRANSFORM and the column heading into PIVOT, so the SELECT list and
    // GROUP BY hold row headings only. PIVOT must be the last clause.
    return "TRANSFORM " + OutputColumn(value) + kNewLine + "SELECT " + Predicate(q) +
           ColumnList(WithFlag(q.columns, kCrosstabRowHeading), false) + FromClause(q) +
           FilterClauses(q, WithFlag(q.groupBy, kCrosstabRowHeading)) + OwnerAccess(q) + kNewLine +
           "PIVOT " + Expression(pivot, "PIVOT");
}

std::string UnionStatement(const RowSet& q) {
    // Both pointers refer into q.sources. The alias decides which is which, so the two rows may
    // come in either order.
    const QueryRow* first = nullptr;
    const QueryRow* second = nullptr;
    for (const QueryRow& row : q.sources) {
        const std::string part = row.name2.value_or("");
        const QueryRow** slot = part == kUnionFirstPart    ? &first
                                : part == kUnionSecondPart ? &second
                                                           : nullptr;
        // Rejects an unknown alias, a second row for the same half and a row without text. The
        // null test must come first, since the next one dereferences slot.
        if (!slot || *slot || !row.expression) {
            throw RowError("its union parts are not two texts marked as first and second");
        }
        *slot = &row;
    }
    if (!first || !second) {
        throw RowError("a union part is missing");
    }
    // The distinct bit selects plain UNION, which drops duplicate rows; without it they are kept.
    const char* keyword = (q.Options() & kDistinct) ? "UNION " : "UNION ALL ";
    // Nothing is added between the first text and the keyword, so a space or line break there has
    // to come from the stored text.
    return Verbatim(*first->expression) + keyword + Verbatim(*second->expression) +
           OrderByClause(q) + OwnerAccess(q);
}

std::string StoredText(const RowSet& q) {
    if (!q.type->expression) {
        throw RowError("its SQL text is missing");
    }
    return Verbatim(*q.type->expression);
}

std::string Rebuild(const RowSet& q) {
    std::string statement;
    switch (q.TypeCode()) {
    // The stored text is already complete, so these two kinds return early and get no PARAMETERS
    // line, semicolon or line break.
    case kDataDefinition:
    case kPassThrough:
        return StoredText(q);
    case kSelect:
    case kMakeTable:
        statement = SelectStatement(q);
        break;
    case kAppend:
        statement = AppendStatement(q);
        break;
    case kUpdate:
        statement = UpdateStatement(q);
        break;
    case kDelete:
        statement = DeleteStatement(q);
        break;
    case kCrosstab:
        statement = CrosstabStatement(q);
        break;
    case kUnion:
        statement = UnionStatement(q);
        break;
    }
    return ParametersLine(q) + statement + ";" + kNewLine;
}

} // namespace

std::string BuildQuerySql(const std::string& queryName, std::vector<QueryRow> rows) {
    try {
        // The rows are taken by value and moved on, so the caller's copy is not affected by the
        // grouping.
        return Rebuild(GroupRows(std::move(rows)));
    } catch (const RowError& error) {
        // RowError messages are fragments meant to follow this colon, which is why they start in
        // lower case and have no full stop.
        throw EngineError("Cannot rebuild the SQL of query '" + queryName + "': " + error.what() +
                          ".");
    }
}

// Works on ungrouped rows in any order. The first type row found decides, and its code is not
// checked.
int QueryTypeCode(const std::vector<QueryRow>& rows) {
    for (const QueryRow& row : rows) {
        if (row.attribute == kType) {
            return row.flag;
        }
    }
    return kSelect;
}

} // namespace jet
