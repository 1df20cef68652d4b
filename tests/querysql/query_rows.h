// Short builders for the MSysQueries rows of one query, for tests.
#pragma once

#include "jet/model/query_row.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace querysql_test {

using jet::QueryRow;
using Text = std::optional<std::string>;

// Builds query rows by hand, with one helper for each kind of row, so that tests read like the
// query they describe. The helpers all go through Row, which fixes the attribute number and leaves
// the last two members of QueryRow empty. Query then wraps the rows of one query between its START
// and END markers.
inline QueryRow Row(int attribute, int flag, Text name1 = {}, Text name2 = {},
                    Text expression = {}) {
    return QueryRow{attribute, flag, std::move(name1), std::move(name2), std::move(expression),
                    {},        {}};
}

// Attribute 1: the query type, its target or connect string, external path and type/text.
inline QueryRow Type(int code, Text target = {}, Text path = {}, Text text = {}) {
    return Row(1, code, std::move(target), std::move(path), std::move(text));
}
inline QueryRow Param(std::string name, int type, std::optional<int32_t> size = {}) {
    QueryRow row = Row(2, type, std::move(name));
    // The size is kept apart from the type code: Param("park", 10, 255) has flag 10 and extra 255.
    row.extra = size;
    return row;
}
inline QueryRow Options(int flags, Text top = {}) {
    return Row(3, flags, std::move(top));
}
inline QueryRow Remote(std::string path, Text type = {}) {
    return Row(4, 0, std::move(path), {}, std::move(type));
}
inline QueryRow Source(std::string name, Text alias = {}) {
    return Row(5, 0, std::move(name), std::move(alias));
}
inline QueryRow Derived(std::string select, Text alias) {
    // name1 stays empty because the source is a SELECT held in expression; Source does the
    // reverse.
    return Row(5, 0, {}, std::move(alias), std::move(select));
}
inline QueryRow UnionPart(int part, std::string text) {
    // Part 1 is stored under "X7YZ_____1", in the field where other sources keep their alias.
    return Row(5, 0, {}, "X7YZ_____" + std::to_string(part), std::move(text));
}
inline QueryRow Column(std::string expression, Text alias = {}, int flag = 0) {
    // The alias goes into name1, whereas Assign puts its target field into name2.
    return Row(6, flag, std::move(alias), {}, std::move(expression));
}
// An append or update column: its target field and the value.
inline QueryRow Assign(std::string target, std::string expression, int flag = 0) {
    return Row(6, flag, {}, std::move(target), std::move(expression));
}
inline QueryRow JoinRow(int type, std::string left, std::string right, std::string on) {
    return Row(7, type, std::move(left), std::move(right), std::move(on));
}
inline QueryRow Where(std::string e) {
    return Row(8, 0, {}, {}, std::move(e));
}
inline QueryRow GroupBy(std::string e, int flag = 0) {
    return Row(9, flag, {}, {}, std::move(e));
}
inline QueryRow Having(std::string e) {
    return Row(10, 0, {}, {}, std::move(e));
}
inline QueryRow OrderBy(std::string e, Text direction = {}) {
    return Row(11, 0, std::move(direction), {}, std::move(e));
}

// The rows of a query: START, the given rows, END.
inline std::vector<QueryRow> Query(std::initializer_list<QueryRow> rows) {
    // Tests that change rows by index must count START as element 0.
    std::vector<QueryRow> all{Row(0, 0)};
    all.insert(all.end(), rows);
    all.push_back(Row(255, 0));
    return all;
}

} // namespace querysql_test
