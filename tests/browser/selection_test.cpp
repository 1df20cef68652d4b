/*
 * Exercises SelectionTable through three calls: SetAllSelected puts a marker on a row, Remember
 * records one toggled column and IsSelected reads a column back. One test runs a table of cases,
 * each on a fresh SelectionTable; the other takes a single row through marking, toggling and
 * marking again. The order of calls matters, because a toggle on a marked row first expands the
 * marker, while one on an unmarked row records just its own column.
 */
#include "browser/selection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using browser::SelectionTable;

TEST(SelectionTable, MarkerExpansionAndToggles) {
    struct Step {
        int row, column;
        bool selected;
    };
    struct Case {
        const char* what;
        bool marker;
        std::vector<Step> toggles;
        int row;
        std::vector<bool> expected; // columns 0..5 of row
    };
    const std::vector<bool> all(6, true), none(6, false);
    const Case cases[] = {
        {"marker alone", true, {}, 0, all},
        {"no marker, nothing recorded", false, {}, 0, none},
        {"first toggle expands the marker",
         true,
         {{0, 2, false}},
         0,
         {true, true, false, true, true, true}},
        {"toggle back", true, {{0, 2, false}, {0, 2, true}}, 0, all},
        {"without a marker only the toggled column",
         false,
         {{0, 3, true}},
         0,
         {false, false, false, true, false, false}},
        {"other rows keep their marker", true, {{0, 1, false}}, 1, all},
        {"far beyond the first hundred", true, {{500, 300, false}}, 500, all},
        {"negative positions record nothing", true, {{-1, 2, false}, {0, -1, false}}, 0, all},
    };
    for (const Case& c : cases) {
        SelectionTable table;
        // Rows 0 to 500 are marked before the first toggle, so the case at row 500, column 300
        // starts from a marker too.
        if (c.marker)
            for (int t = 0; t <= 500; ++t)
                table.SetAllSelected(t);
        for (const Step& s : c.toggles)
            table.Remember(s.row, s.column, s.selected);
        // Just columns 0 to 5 are read, so the toggle of column 300 expects six true values here.
        std::vector<bool> got;
        for (int i = 0; i < 6; ++i)
            got.push_back(table.IsSelected(c.row, i));
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(SelectionTable, ExpandedRowsKeepEveryColumnAtAnyPosition) {
    SelectionTable table;
    table.SetAllSelected(400);
    table.Remember(400, 5, false);
    EXPECT_TRUE(table.IsSelected(400, 4));
    EXPECT_FALSE(table.IsSelected(400, 5));
    EXPECT_TRUE(table.IsSelected(400, 6));
    EXPECT_TRUE(table.IsSelected(400, 5000)); // columns never listed keep the marker's meaning
    // Row 400 is already expanded by now, and this toggle lies far beyond column 5; its neighbour
    // 299 must stay selected.
    table.Remember(400, 300, false);
    EXPECT_FALSE(table.IsSelected(400, 300));
    EXPECT_TRUE(table.IsSelected(400, 299));
    // A new open sets the marker again over whatever the row holds.
    table.SetAllSelected(400);
    EXPECT_TRUE(table.IsSelected(400, 5));
    EXPECT_TRUE(table.IsSelected(400, 300));
    // ... and the next toggle starts from it, not from the choices made before.
    table.Remember(400, 7, false);
    EXPECT_TRUE(table.IsSelected(400, 5));
    EXPECT_TRUE(table.IsSelected(400, 300));
    EXPECT_FALSE(table.IsSelected(400, 7));
    // Rows never marked read as unselected.
    EXPECT_FALSE(table.IsSelected(401, 0));
}

} // namespace
