/*
 * Reads a database through a child process, so that a crash or hang while reading ends the child
 * and not the caller. A call that reads the file becomes a JSON request, which Request hands to
 * HostProcess::Ask and which comes back as one line of JSON for the host_protocol functions to
 * turn into a model object. Request starts a host when none is running and sends it an open before
 * the caller's own request. A host that gives no usable answer is dropped, and the next request
 * starts another.
 */
#include "host_database.h"

#include "host_protocol.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace jet {

namespace fs = std::filesystem;
using host::Json;

namespace {

// Memory a host may take before the system refuses it more.
constexpr rlim_t kHostMemoryLimit = rlim_t(4) << 30;

// One running host process and the socket to it.
class HostProcess {
public:
    explicit HostProcess(const std::string& executable) {
        int fds[2];
        // Both ends are close-on-exec, so the program run below inherits only the copies that dup2
        // makes, which do not carry that flag.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            throw EngineError("The engine host cannot be started.");
        pid_ = fork();
        if (pid_ < 0) {
            // A constructor that throws gets no destructor call, so both ends are closed by hand
            // here.
            close(fds[0]);
            close(fds[1]);
            throw EngineError("The engine host cannot be started.");
        }
        if (pid_ == 0) {
            // Child: the socket becomes standard input and output; diagnostics go nowhere.
            dup2(fds[1], 0);
            dup2(fds[1], 1);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, 2);
            struct rlimit limit {
                kHostMemoryLimit, kHostMemoryLimit
            };
            // The limit survives execl, so it binds the host program; soft and hard limit are
            // equal.
            setrlimit(RLIMIT_AS, &limit);
            execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and buffered output
            // copied from the parent; the parent then sees the socket close, and Ask returns
            // nullopt.
            _exit(127);
        }
        // While the parent held this end too, the host's death would not show as end of stream,
        // and Ask would wait out its whole timeout.
        close(fds[1]);
        socket_ = fds[0];
    }
    ~HostProcess() {
        if (socket_ >= 0)
            close(socket_);
        // SIGKILL also ends a host that hangs, so the waitpid after it does not block for long and
        // leaves no zombie. pid_ is a real child here, because the constructor throws when fork
        // fails.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // A copy would close the same socket and kill the same process a second time.
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // The answer, or nullopt when the host died, hung past the timeout or spoke nonsense.
    std::optional<Json> Ask(const Json& request, std::chrono::milliseconds timeout) {
        std::string line = host::Frame(request);
        for (std::size_t sent = 0; sent < line.size();) {
            // MSG_NOSIGNAL makes a write to a dead host return an error; otherwise SIGPIPE would
            // by default end this process. A send may take only part of the line, hence the loop.
            ssize_t n = send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            sent += static_cast<std::size_t>(n);
        }
        // The time allowed starts once the whole request is sent and covers all the reads
        // together, so a host that trickles bytes cannot extend it.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // The buffer is searched before polling, since an answer may take several chunks: a
            // line of 100,000 bytes needs at least two reads of 65,536. Bytes after the line break
            // stay in buffer_ for the next call.
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string answer = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                // With exceptions turned off, text that is not JSON gives a discarded value, which
                // is treated like a dead host.
                Json json = Json::parse(answer, nullptr, false);
                if (json.is_discarded() || !json.is_object())
                    return std::nullopt;
                return json;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd poller{socket_, POLLIN, 0};
            int ready = poll(&poller, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return std::nullopt;
            char chunk[65536];
            ssize_t n = recv(socket_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t pid_ = -1;
    int socket_ = -1;
    std::string buffer_;
};

class HostDatabase : public Database {
public:
    HostDatabase(std::string path, const OpenOptions& options)
        : path_(std::move(path)), password_(options.password), timeout_(options.requestTimeout),
          executable_(EngineHostPath()) {
        // The catalogue is read once here so that a file whose catalogue crashes the host
        // fails to open at all.
        Request({{"op", "list"}}, "its catalogue");
        // The password has done its work: hosts started later open the file as verified.
        password_.reset();
        // Set only after the first request has succeeded; when that throws, no HostDatabase comes
        // into being.
        verified_ = true;
    }

    std::string Name() const override { return path_; }
    int32_t CollatingOrder() const override { return collatingOrder_; }
    std::vector<TableListingRow> ListTables() override {
        Json answer = Request({{"op", "list"}}, "its catalogue");
        std::vector<TableListingRow> rows;
        for (const Json& row : answer.at("rows"))
            rows.push_back(host::ListingRowFromJson(row));
        return rows;
    }
    TableDef TableDefs(const std::string& name) override {
        // The temporary answer lives until the full expression ends, so the reference from at()
        // stays valid during the conversion.
        return host::TableDefFromJson(
            Request({{"op", "table"}, {"name", name}}, "table '" + name + "'").at("table"));
    }
    QueryDef OpenQueryDef(const std::string& name) override {
        return host::QueryDefFromJson(
            Request({{"op", "query"}, {"name", name}}, "query '" + name + "'").at("query"));
    }
    void Close() override {
        // Destroying the process object kills the host without sending it a close request; closed_
        // then keeps Request from starting a new one.
        process_.reset();
        closed_ = true;
    }

private:
    // Sends one request, starting (and opening the file in) a new host when there is none.
    // A host that dies or hangs is ended, and the request fails naming what it read.
    Json Request(const Json& request, const std::string& what) {
        if (closed_)
            throw EngineError("Object invalid or no longer set.");
        auto failed = [&]() -> EngineError {
            // The host must go even if it is only slow: its late answer would otherwise be taken
            // as the reply to the next request.
            process_.reset();
            return EngineError("The database '" + path_ + "' is damaged: reading " + what +
                               " failed.");
        };
        // True for the first request and after a failure. If table A times out, the call for table
        // B starts a fresh host, opens the file there as verified and then asks for B.
        if (!process_) {
            process_ = std::make_unique<HostProcess>(executable_);
            Json open{{"op", "open"}, {"path", path_}};
            if (password_)
                open["password"] = *password_;
            if (verified_)
                open["verified"] = true;
            auto answer = process_->Ask(open, timeout_);
            if (!answer)
                throw failed();
            if (!answer->value("ok", false)) {
                std::string message = answer->value("error", "The engine host failed.");
                bool password = answer->value("password", false);
                // A host that refused the open has no database, so it must not be found running by
                // the next request.
                process_.reset();
                if (password)
                    throw PasswordError();
                throw EngineError(message);
            }
            collatingOrder_ = answer->value("collatingOrder", 0);
        }
        auto answer = process_->Ask(request, timeout_);
        if (!answer)
            throw failed();
        // An error the host itself reports fails this request alone; the host and its open file
        // are kept for the next one.
        if (!answer->value("ok", false))
            throw EngineError(answer->value("error", "The engine host failed."));
        return *answer;
    }

    std::string path_;
    std::optional<std::string> password_;
    std::chrono::milliseconds timeout_;
    std::string executable_;
    // Null means that no host is running and the next request has to start one.
    std::unique_ptr<HostProcess> process_;
    bool verified_ = false;
    int32_t collatingOrder_ = 0;
    bool closed_ = false;
};

} // namespace

std::string EngineHostPath() {
    // An environment variable that is set but empty counts as unset.
    if (const char* configured = std::getenv("CASTOREL_ENGINE"); configured && *configured)
        return configured;
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        // For a program at /usr/bin/x this tries /usr/bin/castorel-engine, then
        // /usr/libexec/castorel-wizard/castorel-engine. The error_code overloads make an
        // unreadable path a miss instead of an exception.
        for (const fs::path& candidate :
             {self.parent_path() / "castorel-engine",
              self.parent_path().parent_path() / "libexec" / "castorel-wizard" / "castorel-engine"})
            if (fs::is_regular_file(candidate, error))
                return candidate.string();
    }
#ifdef CASTOREL_ENGINE_BUILD_PATH
    return CASTOREL_ENGINE_BUILD_PATH;
#else
    return "castorel-engine";
#endif
}

std::unique_ptr<Database> OpenHostDatabase(const std::string& path, const OpenOptions& options) {
    // The constructor already reads the catalogue, so a host that cannot start or a refused
    // password throws from here.
    return std::make_unique<HostDatabase>(path, options);
}

} // namespace jet
