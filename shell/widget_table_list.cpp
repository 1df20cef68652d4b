/*
 * Adapts a list widget to the generators' list interface, asking the widget on each call and
 * caching nothing, so that answers follow its current items and selection.
 */
#include "widget_table_list.h"

#include "shell/simple_list_box.h"

namespace shell {

int WidgetTableList::Count() const {
    return list_->count();
}

// item() returns null for a position outside the list, which reads as an empty text.
std::string WidgetTableList::Text(int position) const {
    const QListWidgetItem* item = list_->item(position);
    return item ? item->text().toStdString() : std::string();
}

int32_t WidgetTableList::ItemData(int position) const {
    // The qualification is needed: inside the class the plain name finds this member, which hides
    // the free function.
    return shell::ItemData(list_, position);
}

bool WidgetTableList::Selected(int position) const {
    return ListSelected(list_, position);
}

} // namespace shell
