/*
 * Stores choices per row, with a marker standing for a fully selected row until a toggle gives it
 * a list in explicit_. SetAllSelected raises the marker and leaves older entries in place.
 * IsSelected therefore tests the marker first, and Remember overwrites those entries when it drops
 * the marker.
 */
#include "selection.h"

namespace browser {

void SelectionTable::SetAllSelected(int t) {
    if (t < 0)
        return;
    if (static_cast<std::size_t>(t) >= rows_.size())
        rows_.resize(t + 1);
    rows_[t].allSelected = true;
}

bool SelectionTable::IsSelected(int t, int i) const {
    if (t < 0 || i < 0 || static_cast<std::size_t>(t) >= rows_.size())
        return false;
    const Row& row = rows_[t];
    if (row.allSelected)
        return true;
    // A row created just by growing the table has neither marker nor entries, and reads as
    // unselected.
    if (row.entries < 0)
        return row.unlisted;
    const std::vector<bool>& entries = explicit_[static_cast<std::size_t>(row.entries)];
    return static_cast<std::size_t>(i) < entries.size() ? bool(entries[i]) : row.unlisted;
}

// The returned reference holds until another row gets its first entries, which may move explicit_.
std::vector<bool>& SelectionTable::EntriesOf(Row& row) {
    if (row.entries < 0) {
        row.entries = static_cast<int32_t>(explicit_.size());
        explicit_.emplace_back();
    }
    return explicit_[static_cast<std::size_t>(row.entries)];
}

void SelectionTable::Remember(int t, int i, bool selected) {
    if (t < 0 || i < 0)
        return;
    if (static_cast<std::size_t>(t) >= rows_.size())
        rows_.resize(t + 1);
    Row& row = rows_[t];
    std::vector<bool>& entries = EntriesOf(row);
    // Clearing column 2 of a fresh marked row gives the entries true, true, false; column 5 still
    // reads true through unlisted.
    if (row.allSelected) {
        row.allSelected = false;
        row.unlisted = true;
        entries.assign(entries.size(), true);
    }
    if (static_cast<std::size_t>(i) >= entries.size())
        entries.resize(i + 1, row.unlisted);
    entries[i] = selected;
}

const Selection& OneTableAllSelected() {
    static const Selection selection = [] {
        Selection all;
        all.fields.SetAllSelected(0);
        all.indexes.SetAllSelected(0);
        return all;
    }();
    return selection;
}

} // namespace browser
