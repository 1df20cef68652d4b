#include "jet/host/host_server.h"

#include "jet/reader/mdb_database.h"

#include <atomic>
#include <iostream>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace jet::host {

RequestHandler::RequestHandler() = default;
RequestHandler::~RequestHandler() = default;

std::string RequestHandler::Handle(std::string_view request) {
    LineReader reader(request);
    try {
        return Answer(reader);
    } catch (const PasswordError& error) {
        return LineWriter().Add(kPassword).Add(error.what()).Finish();
    } catch (const FileChangedError& error) {
        return LineWriter().Add(kChanged).Add(error.what()).Finish();
    } catch (const EngineError& error) {
        return LineWriter().Add(kError).Add(error.what()).Finish();
    }
}

std::string RequestHandler::Answer(LineReader& request) {
    const std::string op = request.Text();
    LineWriter answer;
    answer.Add(kOk);
    if (op == "open") {
        std::string path = request.Text();
        std::optional<std::string> password;
        if (!request.AtEnd())
            password = request.Text();
        // A client that opened the file before with its password asks for it again as
        // verified, so that it need not keep the password; that holds only for the very
        // file it opened then, named by the identity the first open answered.
        std::optional<FileIdentity> verifiedAs;
        if (!request.AtEnd() && request.Text() == "verified")
            verifiedAs = ReadFileIdentity(request);
        database_.reset();
        database_ = std::make_unique<MdbDatabase>(path, 0, password, verifiedAs);
        // An encrypted file's pages are read with the password, so the client keeps it.
        answer.Add(database_->CollatingOrder()).Add(database_->encrypted() ? 1 : 0);
        Append(answer, database_->Identity());
        return answer.Finish();
    }
    if (op == "close") {
        database_.reset();
        return answer.Finish();
    }
    if (!database_)
        throw EngineError("Object invalid or no longer set.");
    if (op == "list") {
        for (const TableListingRow& row : database_->ListTables())
            Append(answer, row);
        return answer.Finish();
    }
    if (op == "properties") {
        Append(answer, database_->Properties());
        return answer.Finish();
    }
    if (op == "table") {
        Append(answer, database_->TableDefs(request.Text()));
        return answer.Finish();
    }
    if (op == "query") {
        Append(answer, database_->OpenQueryDef(request.Text()));
        return answer.Finish();
    }
    if (op == "relationships") {
        for (const Relationship& relationship : database_->Relationships())
            Append(answer, relationship);
        return answer.Finish();
    }
    if (op == "everything") {
        // The name, then "ok" and the object, or "error" and the message for that object.
        for (const TableListingRow& row : database_->ListTables()) {
            bool query = row.tableType == kTableTypeQuery;
            answer.Add(query ? "query" : "table").Add(row.name);
            try {
                if (query) {
                    QueryDef def = database_->OpenQueryDef(row.name);
                    Append(answer.Add(kOk), def);
                } else {
                    TableDef def = database_->TableDefs(row.name);
                    Append(answer.Add(kOk), def);
                }
            } catch (const EngineError& error) {
                answer.Add(kError).Add(error.what());
            }
        }
        return answer.Finish();
    }
    throw EngineError("The engine host was sent a request it cannot read.");
}

namespace {

// Watches the client's socket and the time of the request being answered, from its own
// thread, and ends the process when the client is gone or the request runs too long.
class Watchdog {
public:
    Watchdog(int clientFd, std::chrono::milliseconds bound)
        : thread_([this, clientFd, bound] { Watch(clientFd, bound); }) {}
    ~Watchdog() {
        stop_ = true;
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void Begin() { started_ = Now(); }
    void End() { started_ = 0; }

private:
    static int64_t Now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void Watch(int clientFd, std::chrono::milliseconds bound) {
        while (!stop_) {
            // Only the hang-up is asked for: the next request waiting to be read must not
            // wake this loop.
            pollfd poller{clientFd, POLLRDHUP, 0};
            if (poll(&poller, 1, 100) > 0 && (poller.revents & (POLLRDHUP | POLLHUP | POLLERR)))
                _exit(0);
            int64_t started = started_;
            if (bound.count() > 0 && started != 0 && Now() - started > bound.count())
                _exit(2);
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<int64_t> started_{0};
    std::thread thread_;
};

} // namespace

void Serve(std::istream& in, std::ostream& out, int clientFd, std::chrono::milliseconds bound,
           const std::function<std::string(std::string_view)>& handle) {
    Watchdog watchdog(clientFd, bound);
    std::string line;
    while (std::getline(in, line)) {
        watchdog.Begin();
        std::string answer = handle(line);
        watchdog.End();
        out << answer << std::flush;
    }
}

} // namespace jet::host
