/*
 * Formats messages for standard error, adding the prefix and the line end only where they are
 * missing.
 */
#include "failure_report.h"

#include <ostream>

namespace cli {

void Report(std::ostream& err, std::string_view message) {
    constexpr std::string_view kPrefix = "castorel: ";
    if (!message.starts_with(kPrefix))
        err << kPrefix;
    err << message;
    if (!message.ends_with('\n'))
        err << '\n';
}

void ReportFailures(const std::vector<FailedObject>& failures, std::ostream& err) {
    if (failures.empty())
        return;
    // One failure prints just its message; three print a heading, three lines and then the third
    // message again.
    if (failures.size() > 1) {
        err << "castorel: " << failures.size() << " objects failed:\n";
        for (const FailedObject& failure : failures)
            err << "  " << failure.object << ": " << failure.message << '\n';
    }
    Report(err, failures.back().message);
}

} // namespace cli
