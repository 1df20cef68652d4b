/*
 * Builds the selectable list from the database's listing and finds its entries by name.
 */
#include "object_list.h"

#include "jet/schema_json.h"

#include <strings.h>

namespace cli {

ObjectList::ObjectList(const std::vector<jet::TableListingRow>& listing) {
    for (const jet::TableListingRow& row : listing) {
        if (jet::IsSystemObject(row))
            continue;
        bool query = (row.tableType & jet::kTableTypeQuery) == jet::kTableTypeQuery;
        items_.push_back({row.name, query ? browser::kItemQuery : browser::kItemTable, true});
    }
}

int ObjectList::Find(const std::string& name) const {
    // An exact match wins over an earlier one differing in case: with "orders" and "Orders"
    // listed, "Orders" gives 1 and "ORDERS" gives 0.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].text == name)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (strcasecmp(items_[i].text.c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace cli
