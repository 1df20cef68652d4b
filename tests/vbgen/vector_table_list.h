// A Tables list over a plain vector, for driving the generator without a window.
#pragma once

#include "browser/selection.h"
#include "browser/table_list.h"

#include <string>
#include <vector>

namespace vbgen::testing {

struct ListItem {
    std::string text;
    int32_t itemData = browser::kItemTable;
    bool selected = true;
};

class VectorTableList : public browser::TableList {
public:
    VectorTableList() = default;
    VectorTableList(std::vector<ListItem> items) : items(std::move(items)) {}

    int Count() const override { return static_cast<int>(items.size()); }
    std::string Text(int position) const override { return items.at(position).text; }
    int32_t ItemData(int position) const override { return items.at(position).itemData; }
    bool Selected(int position) const override { return items.at(position).selected; }

    // A selection with every field and index of every item selected, as after an open.
    browser::Selection AllSelected() const {
        browser::Selection selection;
        for (int t = 0; t < Count(); ++t) {
            selection.fields.SetAllSelected(t);
            selection.indexes.SetAllSelected(t);
        }
        return selection;
    }

    std::vector<ListItem> items;
};

} // namespace vbgen::testing
