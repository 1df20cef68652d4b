// The engine host's side of the protocol: answers each request line by reading the file
// with the in-process reader.
#pragma once

#include "jet/host/host_protocol.h"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace jet {
class MdbDatabase;
}

namespace jet::host {

// Requests: "open" path [password ["verified" identity]], "list", "properties" (the
// database's), "table" name, "query" name, "relationships", "everything" (each table and
// query with its own outcome), "close". The answer to "open" holds the collating order, 1
// when the file is encrypted (else 0), and the file's identity.
class RequestHandler {
public:
    RequestHandler();
    ~RequestHandler();
    // The answer line for one request line.
    std::string Handle(std::string_view request);

private:
    std::string Answer(LineReader& request);
    std::unique_ptr<MdbDatabase> database_;
};

// Answers the requests read from in, one line each, with handle until in ends. The process
// ends at once when the client's end of clientFd closes (the client was killed, say), with
// exit code 0, and when one request takes longer than bound (zero: no bound), with exit
// code 2, so that no host outlives its use.
void Serve(std::istream& in, std::ostream& out, int clientFd, std::chrono::milliseconds bound,
           const std::function<std::string(std::string_view)>& handle);

} // namespace jet::host
