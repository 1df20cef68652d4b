// What a command says on standard error when objects could not be read: every failed
// object when there are several, then the last failure's message, which ends the report.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

struct FailedObject {
    std::string object; // "table 'T'", "query 'Q'", ...
    std::string message;
};

void ReportFailures(const std::vector<FailedObject>& failures, std::ostream& err);

} // namespace cli
