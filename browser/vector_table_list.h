// The Tables list held in a plain vector: the browser's rows, and the generators' list in
// tests.
#pragma once

#include "browser/selection.h"
#include "browser/table_list.h"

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
