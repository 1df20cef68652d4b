/*
 * Turns the source rows and join rows of a query into the text that follows FROM. Each source row
 * becomes one leaf in a list; each join row, in stored order, then takes out the two entries that
 * hold its ends and appends one tree built from them. What remains in the list is rendered
 * recursively and separated by commas. Joins look their ends up by folded name, so all the leaves
 * must be in the list before the first join is applied, and the order of the join rows decides the
 * nesting.
 */
#include "jet/reader/querysql/from_clause.h"

#include "jet/reader/querysql/identifier.h"
#include "jet/reader/querysql/row_error.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace jet::querysql {
namespace {

// Join names are matched without regard to case. An ASCII name folds as its lower case.
std::string FoldedKey(const std::string& name) {
    // In UTF-8 a byte with its top bit set belongs to a non-ASCII character, so one such byte
    // sends the whole name to GLib.
    if (std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; })) {
        std::string key = name;
        for (char& c : key) {
            if (c >= 'A' && c <= 'Z') {
                // The two cases lie 32 apart: 'A' (65) becomes 'a' (97).
                c = static_cast<char>(c + 32);
            }
        }
        return key;
    }
    // GLib hands back a newly allocated string, so it is copied before it is freed.
    gchar* folded = g_utf8_casefold(name.data(), static_cast<gssize>(name.size()));
    std::string key(folded);
    g_free(folded);
    return key;
}

// One item of the FROM list: a table, query or derived table, or a join of two items.
struct Source {
    std::string text;              // a single source as written
    // A join holds the keys of both its sides. Left empty when the query has no joins.
    std::vector<std::string> keys; // the names it answers to, folded
    int joinType = 0;              // 0 for a single source
    // Both sides are set for a join and null for a single source; Render relies on joinType to
    // tell which.
    std::unique_ptr<Source> left;
    std::unique_ptr<Source> right;
    std::vector<std::string> conditions;

    // Compares exactly, so the key must come from FoldedKey.
    bool Contains(const std::string& key) const {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
};

using SourceList = std::vector<std::unique_ptr<Source>>;

std::string Alias(const QueryRow& row) {
    return row.name2 ? " AS " + QuoteName(*row.name2) : std::string();
}

// keyed: whether the names it answers to are needed (for joins).
std::unique_ptr<Source> SingleSource(const QueryRow& row, bool keyed) {
    auto source = std::make_unique<Source>();
    if (row.name1) {
        // A table or query, optionally in another database named by the expression.
        if (row.expression && !row.expression->empty()) {
            source->text = Bracketed(*row.expression) + ".";
        }
        source->text += QuoteName(*row.name1) + Alias(row);
        if (keyed) {
            // An alias replaces the name: a join row has to use the alias to find this source.
            source->keys.push_back(FoldedKey(row.name2 ? *row.name2 : *row.name1));
        }
    } else if (row.expression) {
        if (!row.name2) {
            throw RowError("a derived table has no alias");
        }
        source->text = "(" + *row.expression + ")  AS " + QuoteName(*row.name2);
        if (keyed) {
            source->keys.push_back(FoldedKey(*row.name2));
        }
    } else {
        throw RowError("a source row has neither a name nor a SELECT text");
    }
    return source;
}

// Null marks an unknown type. AddJoin tests for it before a join is built, so Render can append
// the result unchecked.
const char* JoinKeyword(int type) {
    switch (type) {
    case 1:
        return " INNER JOIN ";
    case 2:
        return " LEFT JOIN ";
    case 3:
        return " RIGHT JOIN ";
    default:
        return nullptr;
    }
}

// Only a join inside another gets parentheses, as in "(A INNER JOIN B ON x) LEFT JOIN C ON y".
std::string Render(const Source& source, bool nested) {
    if (source.joinType == 0) {
        return source.text;
    }
    std::string text = Render(*source.left, true) + JoinKeyword(source.joinType) +
                       Render(*source.right, true) + " ON ";
    if (source.conditions.size() == 1) {
        text += source.conditions.front();
    } else {
        // Two conditions x and y become "(x) AND (y)".
        for (size_t i = 0; i < source.conditions.size(); ++i) {
            text += (i == 0 ? "(" : ") AND (") + source.conditions[i];
        }
        text += ")";
    }
    return nested ? "(" + text + ")" : text;
}

void AddJoin(SourceList& list, const QueryRow& row) {
    if (!row.name1 || !row.name2 || !row.expression) {
        throw RowError("a join row lacks a table name or its condition");
    }
    if (!JoinKeyword(row.flag)) {
        throw RowError("a join has the unknown type " + std::to_string(row.flag));
    }
    const std::string leftKey = FoldedKey(*row.name1);
    const std::string rightKey = FoldedKey(*row.name2);

    std::unique_ptr<Source> from;
    std::unique_ptr<Source> to;
    // Erasing already yields the next entry, so only the last branch advances the iterator.
    for (auto it = list.begin(); it != list.end() && !(from && to);) {
        Source& candidate = **it;
        if (!from && candidate.Contains(leftKey)) {
            if (!to && candidate.Contains(rightKey)) {
                // Both ends are already in one tree: another condition of its top join.
                if (candidate.joinType == 0) {
                    throw RowError("a join of '" + *row.name1 + "' with itself has no alias");
                }
                if (candidate.joinType != row.flag) {
                    throw RowError("the joins between '" + *row.name1 + "' and '" + *row.name2 +
                                   "' have different types");
                }
                // Conditions x and then y for one pair come out as "(y) AND (x)".
                candidate.conditions.insert(candidate.conditions.begin(), *row.expression);
                return;
            }
            from = std::move(*it);
            it = list.erase(it);
        } else if (!to && candidate.Contains(rightKey)) {
            to = std::move(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    if (!from || !to) {
        const std::string& missing = from ? *row.name2 : *row.name1;
        throw RowError("a join names '" + missing + "', which is not among its tables");
    }
    auto join = std::make_unique<Source>();
    join->joinType = row.flag;
    // The keys are copied before the moves below empty both pointers.
    join->keys = from->keys;
    join->keys.insert(join->keys.end(), to->keys.begin(), to->keys.end());
    join->conditions.push_back(*row.expression);
    join->left = std::move(from);
    join->right = std::move(to);
    // Appending is what leaves the unjoined sources in front of the trees.
    list.push_back(std::move(join));
}

} // namespace

std::string BuildFromList(const std::vector<QueryRow>& sources,
                          const std::vector<QueryRow>& joins) {
    SourceList list;
    for (const QueryRow& row : sources) {
        // Keys serve only the lookups in AddJoin, so the folding is skipped when there are no
        // joins.
        list.push_back(SingleSource(row, !joins.empty()));
    }
    for (const QueryRow& row : joins) {
        AddJoin(list, row);
    }
    std::string text;
    for (const auto& source : list) {
        text += (text.empty() ? "" : ", ") + Render(*source, false);
    }
    return text;
}

} // namespace jet::querysql
