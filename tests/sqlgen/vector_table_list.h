// A Tables list over a plain vector, for driving the generator in tests.
#pragma once

#include "browser/table_list.h"

#include <string>
#include <vector>

namespace sqlgen::test {

struct ListItem {
    std::string text;
    int32_t itemData = browser::kItemTable;
    bool selected = true;
};

class VectorTableList : public browser::TableList {
public:
    explicit VectorTableList(std::vector<ListItem> items) : items_(std::move(items)) {}
    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Text(int position) const override { return items_.at(position).text; }
    int32_t ItemData(int position) const override { return items_.at(position).itemData; }
    bool Selected(int position) const override { return items_.at(position).selected; }

private:
    std::vector<ListItem> items_;
};

} // namespace sqlgen::test
