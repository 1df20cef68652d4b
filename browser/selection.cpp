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
    return static_cast<std::size_t>(i) < row.columns.size() ? bool(row.columns[i]) : row.unlisted;
}

void SelectionTable::Remember(int t, int i, bool selected) {
    if (t < 0 || i < 0)
        return;
    if (static_cast<std::size_t>(t) >= rows_.size())
        rows_.resize(t + 1);
    Row& row = rows_[t];
    if (row.allSelected) {
        row.allSelected = false;
        row.unlisted = true;
        row.columns.assign(row.columns.size(), true);
    }
    if (static_cast<std::size_t>(i) >= row.columns.size())
        row.columns.resize(i + 1, row.unlisted);
    row.columns[i] = selected;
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
