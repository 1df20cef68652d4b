// The commands of castorel, one entry each. The top-level usage text, the dispatch by name
// and the start every command shares (its options parsed, --help answered) all come from
// this table, so a new command is one entry and its two functions.
#pragma once

#include "options.h"

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct Command {
    std::string_view name;
    std::string_view synopsis; // its arguments, as the top-level usage text shows them
    std::string_view summary;  // what it does, in one line
    unsigned options;          // the OptionSet it accepts
    std::string (*usage)();    // its own --help text
    // Runs the command with its parsed options; returns the exit code.
    int (*run)(const CommandOptions& options, std::ostream& out, std::ostream& err);
};

std::span<const Command> Commands();

// The top-level usage text: every command with its line, then the program's options.
std::string Usage();

// castorel with the arguments after the program's name; returns the exit code.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace cli
