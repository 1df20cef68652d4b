// The engine host's side of the protocol: answers each request line by reading the file
// with the in-process reader.
#pragma once

#include "jet/host/host_protocol.h"

#include <memory>
#include <string>
#include <string_view>

namespace jet::host {

// Requests: "open" path [password ["verified"]] (answered with the sort order and 1 when
// the file is encrypted, else 0), "list", "table" name, "query" name, "relationships",
// "everything" (each table and query with its own outcome), "close".
class RequestHandler {
public:
    // The answer line for one request line.
    std::string Handle(std::string_view request);

private:
    std::string Answer(LineReader& request);
    std::unique_ptr<Database> database_;
};

} // namespace jet::host
