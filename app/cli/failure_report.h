// What a command says on standard error when objects could not be read: every failed
// object when there are several, then the last failure's message, which ends the report.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Writes one message to standard error as every message of castorel starts: "castorel: ",
// then the message and a line end.
void Report(std::ostream& err, std::string_view message);

struct FailedObject {
    std::string object; // "table 'T'", "query 'Q'", ...
    std::string message;
};

void ReportFailures(const std::vector<FailedObject>& failures, std::ostream& err);

} // namespace cli
