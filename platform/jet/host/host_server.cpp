#include "jet/host/host_server.h"

#include "jet/reader/mdb_database.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <sys/time.h>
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

void RequestHandler::Handle(std::string_view request, Replies& replies) {
    LineReader reader(request);
    std::string op;
    try {
        op = reader.Text();
    } catch (const EngineError&) {
    }
    if (op != "read" || !database_) {
        replies.Begin();
        std::string answer = Handle(request);
        replies.End();
        replies.Send(answer);
        return;
    }
    // Each object is read, answered and sent before the next, so that the client works on
    // one while this reads the next, and a crash or hang names the object being read.
    std::string kind, renderer, name;
    for (;;) {
        try {
            if (reader.AtEnd())
                return;
            kind = reader.Text();
            if (kind == "render")
                renderer = reader.Text();
            name = reader.Text();
        } catch (const EngineError&) {
            // A broken plan: the client counts the answers it is missing as failures.
            return;
        }
        replies.Begin();
        std::string answer = ObjectAnswer(kind, renderer, name);
        replies.End();
        replies.Send(answer);
    }
}

std::string RequestHandler::ObjectAnswer(std::string_view kind, std::string_view renderer,
                                         const std::string& name) {
    LineWriter answer;
    try {
        if (kind == "query")
            Append(answer.Add(kOk), database_->OpenQueryDef(name));
        else if (kind == "querytext")
            Append(answer.Add(kOk), database_->QueryText(name));
        else if (kind == "render")
            Append(answer.Add(kOk), database_->RenderTable(name, renderer));
        else
            Append(answer.Add(kOk), database_->TableDefs(name));
    } catch (const FileChangedError& error) {
        return LineWriter().Add(kChanged).Add(error.what()).Finish();
    } catch (const EngineError& error) {
        return LineWriter().Add(kError).Add(error.what()).Finish();
    }
    return answer.Finish();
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
    if (op == "render") {
        const std::string renderer = request.Text();
        Append(answer, database_->RenderTable(request.Text(), renderer));
        return answer.Finish();
    }
    if (op == "query") {
        Append(answer, database_->OpenQueryDef(request.Text()));
        return answer.Finish();
    }
    if (op == "querytext") {
        Append(answer, database_->QueryText(request.Text()));
        return answer.Finish();
    }
    if (op == "relationships") {
        for (const Relationship& relationship : database_->Relationships())
            Append(answer, relationship);
        return answer.Finish();
    }
    throw EngineError("The engine host was sent a request it cannot read.");
}

namespace {

// Watches the client's socket and the time of the request being answered, from a timer
// signal every 100 ms, and ends the process when the client is gone or the request runs too
// long. A signal costs the host's start nothing like a thread of its own, and it interrupts
// a reader busy in a loop as surely. One per process: Serve runs once in a host.
class Watchdog {
public:
    Watchdog(int clientFd, std::chrono::milliseconds bound) {
        clientFd_ = clientFd;
        bound_ = bound.count();
        started_ = 0;
        struct sigaction action {};
        action.sa_handler = Watch;
        sigemptyset(&action.sa_mask);
        // Reads and writes the signal interrupts go on as if it had not come.
        action.sa_flags = SA_RESTART;
        sigaction(SIGALRM, &action, &saved_);
        const itimerval every{{0, kPeriodUs}, {0, kPeriodUs}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~Watchdog() {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &saved_, nullptr);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void Begin() { started_ = Now(); }
    void End() { started_ = 0; }

private:
    static constexpr suseconds_t kPeriodUs = 100000;

    // Async-signal-safe: clock_gettime, poll and _exit only.
    static int64_t Now() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    static void Watch(int) {
        const int saved = errno;
        // Only the hang-up is asked for: the next request waiting to be read is no reason.
        pollfd poller{clientFd_, POLLRDHUP, 0};
        if (poll(&poller, 1, 0) > 0 && (poller.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            _exit(0);
        const int64_t started = started_;
        if (bound_ > 0 && started != 0 && Now() - started > bound_)
            _exit(2);
        errno = saved;
    }

    static inline int clientFd_ = -1;
    static inline int64_t bound_ = 0;
    static inline std::atomic<int64_t> started_{0};
    static_assert(std::atomic<int64_t>::is_always_lock_free, "read from a signal handler");
    struct sigaction saved_ {};
};

// Writes each answer line to out as it is sent, marking the reading for the watchdog.
class DescriptorReplies : public Replies {
public:
    DescriptorReplies(int out, Watchdog& watchdog) : out_(out), watchdog_(watchdog) {}
    void Begin() override { watchdog_.Begin(); }
    void End() override { watchdog_.End(); }
    void Send(std::string_view line) override {
        while (!line.empty()) {
            ssize_t n = ::write(out_, line.data(), line.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(0); // the client is gone
            line.remove_prefix(static_cast<std::size_t>(n));
        }
    }

private:
    int out_;
    Watchdog& watchdog_;
};

} // namespace

void Serve(int in, int out, int clientFd, std::chrono::milliseconds bound,
           const std::function<void(std::string_view, Replies&)>& handle) {
    Watchdog watchdog(clientFd, bound);
    DescriptorReplies replies(out, watchdog);
    std::string buffer;
    std::size_t scanned = 0;
    for (;;) {
        const std::size_t end = buffer.find('\n', scanned);
        if (end == std::string::npos) {
            scanned = buffer.size();
            char chunk[65536];
            ssize_t n = ::read(in, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        handle(std::string_view(buffer).substr(0, end), replies);
        buffer.erase(0, end + 1);
        scanned = 0;
    }
}

void ServeForked(std::chrono::milliseconds bound) {
    {
        RequestHandler handler;
        Serve(0, 1, 0, bound, [&](std::string_view request, Replies& replies) {
            handler.Handle(request, replies);
        });
    }
    _exit(0);
}

} // namespace jet::host
