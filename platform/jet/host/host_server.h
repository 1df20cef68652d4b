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

// How a request is answered: each Send writes one answer line at once; the reading between
// Begin and End is what the serving loop's bound applies to (not the time a Send waits for
// the client to take its answer).
class Replies {
public:
    virtual ~Replies() = default;
    virtual void Begin() = 0;
    virtual void End() = 0;
    virtual void Send(std::string_view line) = 0;
};

// Requests: "open" path [password ["verified" identity]], "list", "properties" (the
// database's), "table" name, "render" renderer name (the table as that registered renderer
// writes it), "query" name, "querytext" name (the query without its stored rows),
// "relationships", "read" followed by "table", "query" or "querytext" and a name, or
// "render", a renderer and a name, for each object, "close". The answer to "open" holds the
// collating order, 1 when the file is encrypted (else 0), and the file's identity. "read" has
// one answer line per object, sent as soon as that object is read: "ok" and the object, or
// "error" and the message for that object; every other request has one answer line.
// The serving loop itself answers "lanes" count (at most kMostLanes): it forks that many
// copies of the host, which share its open file and serve sockets of their own, and answers
// "ok", the number forked and their process ids, passing the client ends of their sockets
// with the answer's bytes.
class RequestHandler {
public:
    RequestHandler();
    ~RequestHandler();
    // The answer line for one request line.
    std::string Handle(std::string_view request);
    // Answers one request line, "read" object by object.
    void Handle(std::string_view request, Replies& replies);

private:
    std::string Answer(LineReader& request);
    std::string ObjectAnswer(std::string_view kind, std::string_view renderer,
                             const std::string& name);
    std::unique_ptr<MdbDatabase> database_;
};

// Answers the requests read from the descriptor in, one line each, with handle until in
// ends, writing the answers to out. The process ends at once when the client's end of
// clientFd closes (the client was killed, say), with exit code 0, and when reading one
// request (or one object of a "read") takes longer than bound (zero: no bound), with exit
// code 2, so that no host outlives its use.
void Serve(int in, int out, int clientFd, std::chrono::milliseconds bound,
           const std::function<void(std::string_view, Replies&)>& handle);

// The body of a host forked from its client, whose socket is standard input and output:
// serves it with a RequestHandler and ends the process.
[[noreturn]] void ServeForked(std::chrono::milliseconds bound);

} // namespace jet::host
