// `castorel schema FILE [--all]`: the schema model as JSON on standard output.
#pragma once

#include "options.h"

#include <iosfwd>
#include <string>

namespace cli {

std::string SchemaUsage();
int RunSchema(const CommandOptions& options, std::ostream& out, std::ostream& err);

} // namespace cli
