// The host's line format: any text crosses it unchanged, and a line broken on the way is
// refused rather than misread.
#include "jet/host/host_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using jet::host::LineReader;
using jet::host::LineWriter;

TEST(HostProtocol, EveryTextCrossesAsItWas) {
    const std::vector<std::string> units = {
        "",
        "plain",
        "\n",
        "\x1f",
        "\x1b",
        "\x1b\x1b\n\n\x1f",
        "line one\r\nline two\r\n",
        std::string("nul \0 inside", 12),
        "ends with an escape\x1b",
        "\x1b"
        "at the start",
        std::string(70000, 'x') + "\n" + std::string(3, '\x1f'),
    };
    LineWriter writer;
    for (const std::string& unit : units)
        writer.Add(unit);
    writer.Add(int64_t{-42});
    std::string line = writer.Finish();
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    LineReader reader(line);
    for (const std::string& unit : units)
        EXPECT_EQ(reader.Text(), unit);
    EXPECT_EQ(reader.Number(), -42);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(HostProtocol, BrokenLinesAreRefused) {
    const char* const broken[] = {
        "cut escape\x1b",   // an escape with nothing after it
        "bad \x1bZ escape", // an escape of a character that needs none
        "a\x1b\x1b\x1b",    // an escaped escape, then a cut one
    };
    for (const char* line : broken) {
        LineReader reader(line);
        EXPECT_THROW(reader.Text(), jet::EngineError) << line;
    }
    LineReader shortLine("one");
    shortLine.Text();
    EXPECT_THROW(shortLine.Text(), jet::EngineError);
    LineReader notANumber("12x");
    EXPECT_THROW(notANumber.Number(), jet::EngineError);
}

} // namespace
