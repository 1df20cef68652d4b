// `castorel schema FILE [--all]`: the schema model as JSON on standard output.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// Exit codes shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitIncomplete = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCannotOpen = 3;

int SchemaCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace cli
