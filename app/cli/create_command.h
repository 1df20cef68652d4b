// `castorel create`: the empty copy of the selection, written as a Jet 4 (Access 2000)
// database.
#pragma once

#include "options.h"

#include <iosfwd>
#include <string>

namespace cli {

std::string CreateUsage();
int RunCreate(const CommandOptions& options, std::ostream& out, std::ostream& err);

} // namespace cli
