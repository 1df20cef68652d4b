// The program's command line: OPEN=file, the 3D-look switches, --help and --version.
#pragma once

#include <string>
#include <vector>

namespace shell {

struct CommandLine {
    std::string fileToOpen; // empty: open nothing
    bool noCtl3d = false;   // "/NOCTL3D"
    bool ctl3d = false;     // "/CTL3D"
    bool help = false;      // "--help" or "-h"
    bool version = false;   // "--version"
};

// Reads the arguments (without the program name), each argument one word.
// "OPEN=" and the two switches are recognised without regard to case; the text after
// "OPEN=" is kept exactly, and a later "OPEN=" replaces an earlier one, even when empty.
// When no "OPEN=" is given, a lone argument that is no switch names the file to open,
// as file managers pass it. Other words are ignored.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text printed for --help.
std::string UsageText(const std::string& programName);

} // namespace shell
