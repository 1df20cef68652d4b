// The spool that keeps the finished functions until the module's layout is known.
#include "vbgen/function_spool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vbgen::detail {
namespace {

// Functions of distinct bytes for scattered positions, enough to pass the memory limit
// several times, so that the first lie in the temporary file and the last in memory.
TEST(FunctionSpoolTest, GivesBackEachFunctionAndAllInOrder) {
    FunctionSpool spool;
    std::vector<std::pair<int, std::string>> added;
    std::string all;
    std::size_t lines = 0;
    const std::size_t functionBytes = FunctionSpool::kMemoryLimit / 7 + 13;
    for (int n = 0; n < 30; ++n) {
        const int position = (n * 17) % 31; // not in order, with gaps
        std::string bytes(functionBytes + static_cast<std::size_t>(n),
                          static_cast<char>('a' + n % 26));
        bytes.front() = static_cast<char>('0' + n % 10);
        spool.Add(position, bytes, static_cast<std::size_t>(n + 1));
        lines += static_cast<std::size_t>(n + 1);
        all += bytes;
        added.emplace_back(position, std::move(bytes));
    }
    EXPECT_EQ(spool.Lines(), lines);
    for (int n : {29, 0, 14, 1, 28}) {
        const auto& [position, bytes] = added[static_cast<std::size_t>(n)];
        std::string back;
        support::StringSink sink(back);
        spool.WriteTo(position, sink);
        EXPECT_EQ(back, bytes) << n;
        EXPECT_EQ(spool.Lines(position), static_cast<std::size_t>(n + 1));
    }
    const int missing = (30 * 17) % 31; // the one position of 0 to 30 not added
    EXPECT_TRUE(spool.Has(added[5].first));
    EXPECT_FALSE(spool.Has(missing));
    EXPECT_FALSE(spool.Has(31));
    EXPECT_EQ(spool.Lines(missing), 0u);
    std::string back;
    support::StringSink sink(back);
    spool.WriteAllTo(sink);
    EXPECT_EQ(back.size(), all.size());
    EXPECT_TRUE(back == all);
}

} // namespace
} // namespace vbgen::detail
