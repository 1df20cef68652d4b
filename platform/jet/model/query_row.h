// One row of MSysQueries, as the stored-query text is rebuilt from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace jet {

struct QueryRow {
    int attribute = 0;
    int flag = 0;
    std::optional<std::string> name1;
    std::optional<std::string> name2;
    std::optional<std::string> expression;
    std::optional<int64_t> order; // the 4-byte big-endian sequence number, when present
    std::optional<int32_t> extra; // LvExtra: the size of a Text parameter (absent in Jet 3)

    bool operator==(const QueryRow&) const = default;
};

} // namespace jet
