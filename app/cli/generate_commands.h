// `castorel tables`, `castorel vb` and `castorel sql`: what the window lists and generates,
// for the same file, selection and settings, through the same browser session.
#pragma once

#include "options.h"

#include <iosfwd>
#include <string>

namespace cli {

std::string TablesUsage();
int RunTables(const CommandOptions& options, std::ostream& out, std::ostream& err);

std::string VbUsage();
int RunVb(const CommandOptions& options, std::ostream& out, std::ostream& err);

std::string SqlUsage();
int RunSql(const CommandOptions& options, std::ostream& out, std::ostream& err);

} // namespace cli
