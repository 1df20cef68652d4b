// The pages or rows a chain has passed, to stop a chain that loops. Chains are nearly
// always short, so the first entries are searched in a small array without allocating;
// a long (damaged) chain moves to a tree and stays O(log n) per step.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>

namespace jet {

class VisitedSet {
public:
    // False when the value was inserted before.
    bool Insert(uint32_t value) {
        if (count_ < kInline) {
            auto end = inline_.begin() + count_;
            if (std::find(inline_.begin(), end, value) != end)
                return false;
            inline_[count_++] = value;
            return true;
        }
        if (std::find(inline_.begin(), inline_.end(), value) != inline_.end())
            return false;
        if (!more_.insert(value).second)
            return false;
        ++count_;
        return true;
    }
    std::size_t size() const { return count_; }

private:
    static constexpr std::size_t kInline = 16;
    std::array<uint32_t, kInline> inline_{};
    std::size_t count_ = 0;
    std::set<uint32_t> more_;
};

} // namespace jet
