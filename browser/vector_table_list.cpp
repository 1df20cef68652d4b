/*
 * Looks names up by scanning the list, and builds the selection of a fully selected one.
 */
#include "vector_table_list.h"

#include <strings.h>

namespace browser {

int VectorTableList::Find(const std::string& name) const {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].text == name)
            return static_cast<int>(i);
    // Runs after the exact pass has seen the whole list: ORDERS finds ORDERS even behind Orders.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (strcasecmp(items[i].text.c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    return -1;
}

Selection VectorTableList::AllSelected() const {
    Selection selection;
    for (int t = 0; t < Count(); ++t) {
        selection.fields.SetAllSelected(t);
        selection.indexes.SetAllSelected(t);
    }
    return selection;
}

} // namespace browser
