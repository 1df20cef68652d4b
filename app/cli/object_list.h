// The Tables list of the command line: the same items, in the same order, as the window's
// list after an open, held in a plain vector.
#pragma once

#include "browser/table_list.h"
#include "jet/database.h"

#include <string>
#include <vector>

namespace cli {

struct ListItem {
    std::string text;
    int32_t itemData = browser::kItemTable;
    bool selected = true;
};

class ObjectList : public browser::TableList {
public:
    // Every object of the listing that is not a system object, all selected.
    explicit ObjectList(const std::vector<jet::TableListingRow>& listing);

    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Text(int position) const override { return items_.at(position).text; }
    int32_t ItemData(int position) const override { return items_.at(position).itemData; }
    bool Selected(int position) const override { return items_.at(position).selected; }

    // The position of the object with that name (matched without regard to case), or -1.
    int Find(const std::string& name) const;
    void SetSelected(int position, bool selected) { items_.at(position).selected = selected; }

private:
    std::vector<ListItem> items_;
};

} // namespace cli
