#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace {

using shell::ParseCommandLine;

struct Case {
    std::vector<std::string> arguments;
    std::string fileToOpen;
    bool noCtl3d = false;
    bool ctl3d = false;
};

void PrintTo(const Case& c, std::ostream* os) {
    for (const std::string& a : c.arguments)
        *os << '[' << a << ']';
}

class CommandLineCases : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineCases, FileAndSwitches) {
    const Case& c = GetParam();
    const shell::CommandLine result = ParseCommandLine(c.arguments);
    EXPECT_EQ(result.fileToOpen, c.fileToOpen);
    EXPECT_EQ(result.noCtl3d, c.noCtl3d);
    EXPECT_EQ(result.ctl3d, c.ctl3d);
}

INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineCases,
    ::testing::Values(Case{{}, ""},
                      // The name keeps its case, its hyphens and no trailing blank.
                      Case{{"/NOCTL3D", "open=c:\\data\\shop.mdb"}, "c:\\data\\shop.mdb", true},
                      Case{{"OPEN=A.MDB", "/CTL3D"}, "A.MDB", false, true},
                      Case{{"OPEN=/home/ana/my-shop.mdb"}, "/home/ana/my-shop.mdb"},
                      Case{{"OPEN=/home/ana/My Shop.mdb"}, "/home/ana/My Shop.mdb"},
                      Case{{"Open=x=y.mdb"}, "x=y.mdb"},
                      // The later OPEN= wins, even when it is empty.
                      Case{{"OPEN=first.mdb", "OPEN=second.mdb"}, "second.mdb"},
                      Case{{"OPEN=first.mdb", "OPEN="}, ""},
                      // OPEN without "=" and unknown switches are ignored.
                      Case{{"OPEN", "/nothing"}, "/nothing"}, Case{{"--unknown"}, ""},
                      // A lone file name, as a file manager passes it; with switches beside it.
                      Case{{"/home/ana/shop.mdb"}, "/home/ana/shop.mdb"},
                      Case{{"/noctl3d", "shop.mdb"}, "shop.mdb", true},
                      Case{{"/Ctl3D", "/NoCtl3D"}, "", true, true},
                      // OPEN= is preferred to a lone name; two names are no lone name.
                      Case{{"b.mdb", "OPEN=a.mdb"}, "a.mdb"}, Case{{"a.mdb", "b.mdb"}, ""},
                      // A switch inside a file name is part of the name, not a switch.
                      Case{{"OPEN=/data/nOcTl3d/a.mdb"}, "/data/nOcTl3d/a.mdb"}));

TEST(CommandLine, HelpAndVersion) {
    EXPECT_TRUE(ParseCommandLine({"--help"}).help);
    EXPECT_TRUE(ParseCommandLine({"-h"}).help);
    EXPECT_TRUE(ParseCommandLine({"OPEN=a.mdb", "--version"}).version);
    EXPECT_FALSE(ParseCommandLine({"OPEN=a.mdb"}).help);
    EXPECT_NE(shell::UsageText("castorel-wizard").find("OPEN=FILE"), std::string::npos);
}

} // namespace
