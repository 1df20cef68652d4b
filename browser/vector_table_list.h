// The Tables list held in a plain vector: the command line's list, and the generators'
// list in tests. From a listing it holds the same items, in the same order, as the window's
// list after an open.
#pragma once

#include "browser/selection.h"
#include "browser/table_list.h"
#include "jet/model/database.h"

#include <string>
#include <vector>

namespace browser {

struct ListItem {
    std::string text;
    int32_t itemData = kItemTable;
    bool selected = true;
};

class VectorTableList : public TableList {
public:
    VectorTableList() = default;
    VectorTableList(std::vector<ListItem> items) : items(std::move(items)) {}

    // Every object of the listing that is not a system object, all selected.
    static VectorTableList FromListing(const std::vector<jet::TableListingRow>& listing);

    int Count() const override { return static_cast<int>(items.size()); }
    std::string Text(int position) const override { return items.at(position).text; }
    int32_t ItemData(int position) const override { return items.at(position).itemData; }
    bool Selected(int position) const override { return items.at(position).selected; }

    // The position of the object with that name (exact, else without regard to case), or -1.
    int Find(const std::string& name) const;
    // A selection with every field and index of every item selected, as after an open.
    Selection AllSelected() const;

    std::vector<ListItem> items;
};

} // namespace browser
