// The read-only view of the Tables list that the generators walk.
#pragma once

#include <cstdint>
#include <string>

namespace browser {

// ItemData of a Tables item.
inline constexpr int32_t kItemTable = 0;
inline constexpr int32_t kItemQuery = -1;

class TableList {
public:
    virtual ~TableList() = default;
    virtual int Count() const = 0;
    virtual std::string Text(int position) const = 0;
    virtual int32_t ItemData(int position) const = 0;
    virtual bool Selected(int position) const = 0;
};

} // namespace browser
