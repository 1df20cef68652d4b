#include "failure_report.h"

#include <ostream>

namespace cli {

void ReportFailures(const std::vector<FailedObject>& failures, std::ostream& err) {
    if (failures.empty())
        return;
    if (failures.size() > 1) {
        err << "castorel: " << failures.size() << " objects failed:\n";
        for (const FailedObject& failure : failures)
            err << "  " << failure.object << ": " << failure.message << '\n';
    }
    err << failures.back().message << '\n';
}

} // namespace cli
