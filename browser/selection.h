// The per-table field and index choices, keyed by the table's position in the Tables list.
// Each row has an all-selected marker; the first recorded toggle expands it into explicit
// entries. Rows and columns grow with the database, so every position has its entry.
#pragma once

#include <cstdint>
#include <vector>

namespace browser {

class SelectionTable {
public:
    // Marks row t as all selected (done for every row at each open).
    void SetAllSelected(int t);
    // Room for rows up to count, made once before the rows are marked.
    void Reserve(int count) { rows_.reserve(count > 0 ? static_cast<std::size_t>(count) : 0); }
    // The marker, or the explicit entry for column i.
    bool IsSelected(int t, int i) const;
    // Whether row t still has its marker: every column of it is selected, however many.
    bool IsAllSelected(int t) const {
        return t >= 0 && static_cast<std::size_t>(t) < rows_.size() && rows_[t].allSelected;
    }
    // Records a toggle of column i of row t: expands the marker of a row that still has it
    // (every column of the row becomes selected), then stores the new state of column i.
    void Remember(int t, int i, bool selected);

private:
    // Eight bytes a row: a file can list tens of thousands of tables, and only rows the
    // user toggled hold column entries, in explicit_.
    struct Row {
        bool allSelected = false;
        bool unlisted = false; // the state of columns beyond the row's entries
        int32_t entries = -1;  // its entries in explicit_, or -1 for none
    };
    std::vector<bool>& EntriesOf(Row& row);

    std::vector<Row> rows_;
    std::vector<std::vector<bool>> explicit_;
};

// The field and index choices of the main window.
struct Selection {
    SelectionTable fields;
    SelectionTable indexes;

    bool IsFieldSelected(int t, int i) const { return fields.IsSelected(t, i); }
    bool IsIndexSelected(int t, int i) const { return indexes.IsSelected(t, i); }
};

// The choices of one table, at position 0, with every field and index selected: how the
// engine host writes a table whose choices are all still made.
const Selection& OneTableAllSelected();

} // namespace browser
