// `castorel queries FILE [NAME...]`: the SQL text of the stored queries, as the engine
// reports it, each after a header line.
#pragma once

#include "options.h"

#include <iosfwd>
#include <string>

namespace cli {

std::string QueriesUsage();
int RunQueries(const CommandOptions& options, std::ostream& out, std::ostream& err);

} // namespace cli
