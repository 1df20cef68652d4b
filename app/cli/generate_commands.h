// `castorel tables`, `castorel vb` and `castorel sql`: what the window lists and generates,
// for the same file, selection and settings.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

int TablesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int VbCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int SqlCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace cli
