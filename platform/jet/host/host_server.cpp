#include "jet/host/host_server.h"

#include "jet/reader/mdb_database.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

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
        Arm();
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

    // In a forked copy of the host: a timer does not survive fork, the handler does.
    void Restart() {
        End();
        Arm();
    }

private:
    static constexpr suseconds_t kPeriodUs = 100000;

    static void Arm() {
        const itimerval every{{0, kPeriodUs}, {0, kPeriodUs}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }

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

// Writes the line with the descriptors passed along with its first bytes.
void SendWithDescriptors(int out, std::string_view line, const std::vector<int>& descriptors) {
    std::vector<char> control(
        CMSG_SPACE(sizeof(int) * std::max<std::size_t>(descriptors.size(), 1)));
    bool passed = descriptors.empty();
    while (!line.empty()) {
        iovec piece{const_cast<char*>(line.data()), line.size()};
        msghdr message{};
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        if (!passed) {
            message.msg_control = control.data();
            message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
            std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
        }
        ssize_t n = ::sendmsg(out, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            _exit(0); // the client is gone
        passed = true;
        line.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The number of hosts a "lanes" request asks for, or -1 for any other request.
int LanesAsked(std::string_view request) {
    constexpr std::string_view kLanes = "lanes\x1F";
    if (request.substr(0, kLanes.size()) != kLanes)
        return -1;
    try {
        LineReader reader(request);
        reader.Text();
        const int64_t count = reader.Number();
        return reader.AtEnd() ? static_cast<int>(std::clamp<int64_t>(count, 0, kMostLanes)) : 0;
    } catch (const EngineError&) {
        return 0;
    }
}

// Forks count copies of this host, each serving a socket of its own with the file this one
// has open, and answers "ok", the number forked and their process ids, with their client
// ends passed along. Returns true in a copy, whose in, out and clientFd are then its socket.
// A copy is no child of the client: it ends when its socket closes, like any host, and not
// with this host (the death signal of a parent is not inherited), which leaves the reaping
// of copies to the system.
bool ForkLanes(int count, int in, int out, int clientFd, Watchdog& watchdog) {
    signal(SIGCHLD, SIG_IGN);
    std::vector<int> clientEnds;
    LineWriter answer;
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            break;
        const pid_t pid = fork();
        if (pid < 0) {
            close(pair[0]);
            close(pair[1]);
            break;
        }
        if (pid == 0) {
            for (int fd : clientEnds)
                close(fd);
            close(pair[0]);
            for (int fd : {in, out, clientFd})
                dup2(pair[1], fd);
            if (pair[1] != in && pair[1] != out && pair[1] != clientFd)
                close(pair[1]);
            watchdog.Restart();
            return true;
        }
        close(pair[1]);
        clientEnds.push_back(pair[0]);
        pids.push_back(pid);
    }
    answer.Add(kOk).Add(static_cast<int64_t>(clientEnds.size()));
    for (pid_t pid : pids)
        answer.Add(static_cast<int64_t>(pid));
    SendWithDescriptors(out, answer.Finish(), clientEnds);
    for (int fd : clientEnds)
        close(fd);
    return false;
}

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
        const std::string_view request = std::string_view(buffer).substr(0, end);
        if (const int lanes = LanesAsked(request); lanes < 0) {
            handle(request, replies);
        } else if (ForkLanes(lanes, in, out, clientFd, watchdog)) {
            // A copy starts on its own socket: nothing of this host's stream is its own.
            buffer.clear();
            scanned = 0;
            continue;
        }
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
