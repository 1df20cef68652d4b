// The Tables list box seen through the read-only list interface the generators walk.
#pragma once

#include "browser/table_list.h"

class QListWidget;

namespace shell {

class WidgetTableList : public browser::TableList {
public:
    explicit WidgetTableList(const QListWidget* list) : list_(list) {}
    int Count() const override;
    std::string Text(int position) const override;
    int32_t ItemData(int position) const override;
    bool Selected(int position) const override;

private:
    const QListWidget* list_;
};

} // namespace shell
