#include "jet/host/host_database.h"

#include "jet/host/host_protocol.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CASTOREL_HAS_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef CASTOREL_HAS_ADDRESS_SANITIZER
#define CASTOREL_HAS_ADDRESS_SANITIZER 0
#endif

namespace jet {

namespace fs = std::filesystem;
using host::LineReader;
using host::LineWriter;

namespace {

// One running host process and the socket to it.
class HostProcess {
public:
    // The host ends itself when a request takes longer than hostBound or this process goes.
    HostProcess(const std::string& executable, std::chrono::milliseconds hostBound) {
        const std::string bound = "--request-bound-ms=" + std::to_string(hostBound.count());
        const pid_t parent = getpid();
        if (access(executable.c_str(), X_OK) != 0)
            throw EngineError("The engine host '" + executable +
                              "' is missing; reinstall Castorel Wizard.");
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            throw EngineError("The engine host cannot be started.");
        pid_ = fork();
        if (pid_ < 0) {
            close(fds[0]);
            close(fds[1]);
            throw EngineError("The engine host cannot be started.");
        }
        if (pid_ == 0) {
            // The host dies with this process, even when it is killed. (Strictly with the thread
            // that starts it: hosts are started from the program's main thread.)
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            // Child: the socket becomes standard input and output; diagnostics go nowhere.
            dup2(fds[1], 0);
            dup2(fds[1], 1);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, 2);
#if !defined(__SANITIZE_ADDRESS__) && !CASTOREL_HAS_ADDRESS_SANITIZER
            // (AddressSanitizer reserves far more address space than this for its shadow.)
            // Memory a host may take before the system refuses it more.
            constexpr rlim_t kHostMemoryLimit = rlim_t(4) << 30;
            struct rlimit limit {
                kHostMemoryLimit, kHostMemoryLimit
            };
            setrlimit(RLIMIT_AS, &limit);
#endif
            execl(executable.c_str(), executable.c_str(), bound.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        socket_ = fds[0];
    }
    ~HostProcess() {
        if (socket_ >= 0)
            close(socket_);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // The answer, or nullopt when the host died, hung past the timeout (hung set) or spoke
    // nonsense.
    std::optional<std::string> Ask(const std::string& line, std::chrono::milliseconds timeout,
                                   bool& hung) {
        hung = false;
        for (std::size_t sent = 0; sent < line.size();) {
            ssize_t n = send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            sent += static_cast<std::size_t>(n);
        }
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto end = buffer_.find('\n', scanned_); end != std::string::npos) {
                // The answer takes the buffer; what follows its line break stays behind.
                std::string answer = std::move(buffer_);
                buffer_.assign(answer, end + 1, std::string::npos);
                answer.resize(end);
                scanned_ = 0;
                return answer;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                hung = true;
                return std::nullopt;
            }
            pollfd poller{socket_, POLLIN, 0};
            int ready = poll(&poller, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            hung = ready == 0;
            if (ready <= 0)
                return std::nullopt;
            char chunk[65536];
            ssize_t n = recv(socket_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            scanned_ = buffer_.size();
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    pid_t pid_ = -1;
    int socket_ = -1;
    std::string buffer_;
    std::size_t scanned_ = 0; // bytes of buffer_ known to hold no line break
};

class HostDatabase : public Database {
public:
    HostDatabase(std::string path, const OpenOptions& options)
        : path_(std::move(path)), password_(options.password), timeout_(options.requestTimeout),
          executable_(EngineHostPath()) {
        if (options.totalTimeout) {
            totalTimeout_ = *options.totalTimeout;
            deadline_ = std::chrono::steady_clock::now() + *options.totalTimeout;
        }
        // The catalogue is read once here so that a file whose catalogue crashes the host
        // fails to open at all; its listing is kept.
        listing_ = Read(LineWriter().Add("list").Finish(), "its catalogue", [](LineReader& reader) {
            std::vector<TableListingRow> rows;
            while (!reader.AtEnd())
                rows.push_back(host::ReadListingRow(reader));
            return rows;
        });
        // The password has done its work: hosts started later open the file as verified.
        // An encrypted file's pages need it again, so it is kept for that file alone.
        if (!encrypted_)
            password_.reset();
    }

    std::string Name() const override { return path_; }
    int32_t CollatingOrder() const override { return collatingOrder_; }
    std::vector<TableListingRow> ListTables() override {
        // The listing is kept, so the run's time does not bound it.
        CheckUsable("its catalogue", false);
        return listing_;
    }
    std::vector<Property> Properties() override {
        return Read(LineWriter().Add("properties").Finish(), "the database's properties",
                    host::ReadProperties);
    }
    TableDef TableDefs(const std::string& name) override {
        CheckUsable("table '" + name + "'");
        if (const Snapshot::Entry* entry = FromSnapshot(name, false))
            return entry->error ? throw EngineError(*entry->error) : entry->table;
        return ReadObject(LineWriter().Add("table").Add(name).Finish(), "table '" + name + "'",
                          host::ReadTableDef);
    }
    QueryDef OpenQueryDef(const std::string& name) override {
        CheckUsable("query '" + name + "'");
        if (const Snapshot::Entry* entry = FromSnapshot(name, true))
            return entry->error ? throw EngineError(*entry->error) : entry->query;
        return ReadObject(LineWriter().Add("query").Add(name).Finish(), "query '" + name + "'",
                          host::ReadQueryDef);
    }
    std::vector<Relationship> Relationships() override {
        return Read(LineWriter().Add("relationships").Finish(), "its relationships",
                    [](LineReader& reader) {
                        std::vector<Relationship> relationships;
                        while (!reader.AtEnd())
                            relationships.push_back(host::ReadRelationship(reader));
                        return relationships;
                    });
    }
    void Close() override {
        process_.reset();
        snapshot_.reset();
        closed_ = true;
    }

private:
    // Every object of the file as the host read it in one request: a request per object
    // costs a round trip to the host, which dominates reading a large database otherwise.
    // When the host fails on the whole read (one object crashes or hangs it), each object
    // is asked for on its own, so that only the damaged one fails.
    struct Snapshot {
        struct Entry {
            TableDef table;
            QueryDef query;
            std::optional<std::string> error;
        };
        std::map<std::pair<bool, std::string>, Entry> objects; // (is query, folded name)
    };

    // Object requests that hang one after the other, with none read since the open, after
    // which the file counts as damaged and nothing more is asked of it.
    static constexpr int kHangsBeforeDamaged = 2;

    static std::string Fold(std::string name) {
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return name;
    }

    // Fails at once when the database is closed, its file is no longer the one opened, it
    // stopped answering, or the time for the whole run is used up.
    void CheckUsable(const std::string& what, bool reads = true) {
        if (closed_)
            throw EngineError("Object invalid or no longer set.");
        if (!unusable_ && identity_) {
            std::optional<FileStat> now = FileStat::OfPath(path_);
            if (!now || *now != identity_->stat)
                unusable_ = FileChangedError(path_, !now).what();
        }
        if (unusable_)
            throw EngineError(*unusable_);
        if (reads && OutOfTimeNow())
            throw EngineError(OutOfTime(what));
    }

    std::string OutOfTime(const std::string& what) const {
        return "The database '" + path_ + "': " + what +
               " was not read: the time for the whole run (" +
               std::to_string(totalTimeout_.count() / 1000) + " s) is used up.";
    }

    const Snapshot::Entry* FromSnapshot(const std::string& name, bool query) {
        if (snapshotFailed_)
            return nullptr;
        if (!snapshot_) {
            try {
                snapshot_ = TakeSnapshot();
            } catch (const EngineError&) {
                // The file changed or the run's time ended while the whole file was read.
                if (unusable_)
                    throw EngineError(*unusable_);
                throw EngineError(OutOfTime((query ? "query '" : "table '") + name + "'"));
            }
        }
        if (!snapshot_)
            return nullptr;
        auto it = snapshot_->objects.find({query, Fold(name)});
        return it == snapshot_->objects.end() ? nullptr : &it->second;
    }

    std::unique_ptr<Snapshot> TakeSnapshot() {
        auto snapshot = std::make_unique<Snapshot>();
        try {
            Read(LineWriter().Add("everything").Finish(), "the whole database",
                 [&](LineReader& reader) {
                     while (!reader.AtEnd()) {
                         bool query = reader.Text() == "query";
                         std::string name = reader.Text();
                         Snapshot::Entry entry;
                         if (reader.Text() == host::kOk) {
                             if (query)
                                 entry.query = host::ReadQueryDef(reader);
                             else
                                 entry.table = host::ReadTableDef(reader);
                         } else {
                             entry.error = reader.Text();
                         }
                         snapshot->objects[{query, Fold(name)}] = std::move(entry);
                     }
                     return 0;
                 });
        } catch (const EngineError&) {
            snapshotFailed_ = true;
            if (unusable_ || RanOutOfTime())
                throw;
            return nullptr;
        }
        return snapshot;
    }

    bool OutOfTimeNow() const {
        return deadline_ && std::chrono::steady_clock::now() >= *deadline_;
    }

    // One object on its own; counts the hangs that mark the file as damaged.
    template <typename Decode>
    std::invoke_result_t<Decode, LineReader&> ReadObject(const std::string& request,
                                                         const std::string& what, Decode decode) {
        try {
            auto result = Read(request, what, decode);
            objectsRead_ = true;
            hangsInARow_ = 0;
            return result;
        } catch (const EngineError&) {
            if (lastHung_ && !lastCutByDeadline_ && !objectsRead_ &&
                ++hangsInARow_ >= kHangsBeforeDamaged)
                unusable_ = "The database '" + path_ +
                            "' is damaged: reading it stops answering, so nothing more is read "
                            "from it.";
            throw;
        }
    }

    // Asks and decodes the answer; an answer that cannot be decoded counts as a failed host.
    template <typename Decode>
    std::invoke_result_t<Decode, LineReader&> Read(const std::string& request,
                                                   const std::string& what, Decode decode) {
        std::string answer = Request(request, what);
        LineReader reader(answer);
        try {
            reader.Text(); // "ok"
            auto result = decode(reader);
            if (reader.AtEnd())
                return result;
        } catch (const EngineError&) {
        }
        throw Failed(what);
    }

    EngineError Failed(const std::string& what) {
        process_.reset();
        if (RanOutOfTime())
            return EngineError(OutOfTime(what));
        return EngineError("The database '" + path_ + "' is damaged: reading " + what + " failed.");
    }

    // The bound of one request: the request timeout, or less when the run's time ends sooner
    // (then lastCutByDeadline_ is set).
    std::chrono::milliseconds Bound() {
        lastCutByDeadline_ = false;
        if (!deadline_)
            return timeout_;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ -
                                                                 std::chrono::steady_clock::now());
        if (left >= timeout_)
            return timeout_;
        lastCutByDeadline_ = true;
        return std::max(std::chrono::milliseconds(1), left);
    }

    // Whether the last request hung until the run's time ran out.
    bool RanOutOfTime() const { return lastHung_ && lastCutByDeadline_; }

    std::optional<std::string> Ask(const std::string& line) {
        const std::chrono::milliseconds bound = Bound();
        return process_->Ask(line, bound, lastHung_);
    }

    // Sends one request, starting (and opening the file in) a new host when there is none.
    // A host that dies or hangs is ended, and the request fails naming what it read.
    std::string Request(const std::string& request, const std::string& what) {
        if (closed_)
            throw EngineError("Object invalid or no longer set.");
        if (OutOfTimeNow())
            throw EngineError(OutOfTime(what));
        if (!process_)
            StartHost(what);
        auto answer = Ask(request);
        if (!answer)
            throw Failed(what);
        LineReader reader(*answer);
        std::string status;
        try {
            status = reader.Text();
            if (status != host::kOk) {
                std::string message = reader.Text();
                throw EngineError(message);
            }
        } catch (const EngineError& error) {
            if (status.empty() || status == host::kOk)
                throw Failed(what);
            throw;
        }
        return std::move(*answer);
    }

    // A new host opens the file: with the password the first time, afterwards as verified
    // for the file of the identity the first open answered.
    void StartHost(const std::string& what) {
        process_ = std::make_unique<HostProcess>(executable_, timeout_ + kHostBoundMargin);
        LineWriter open;
        open.Add("open").Add(path_);
        if (identity_) {
            open.Add(password_.value_or("")).Add("verified");
            host::Append(open, *identity_);
        } else if (password_) {
            open.Add(*password_);
        }
        auto answer = Ask(open.Finish());
        if (!answer)
            throw Failed(what);
        try {
            LineReader reader(*answer);
            std::string status = reader.Text();
            if (status != host::kOk) {
                std::string message = reader.Text();
                process_.reset();
                if (status == host::kPassword)
                    throw PasswordError();
                if (status == host::kChanged)
                    unusable_ = message;
                throw EngineError(message);
            }
            collatingOrder_ = static_cast<int32_t>(reader.Number());
            encrypted_ = reader.Number() != 0;
            FileIdentity identity = host::ReadFileIdentity(reader);
            if (!identity_)
                identity_ = std::move(identity);
        } catch (const PasswordError&) {
            throw;
        } catch (const EngineError&) {
            if (process_)
                throw Failed(what);
            throw;
        }
    }

    // The host's own bound on a request lies a little past the client's, so that the
    // client normally ends a hung host first and names what hung.
    static constexpr std::chrono::milliseconds kHostBoundMargin{2000};

    std::string path_;
    std::optional<std::string> password_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds totalTimeout_{0};
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::string executable_;
    std::unique_ptr<HostProcess> process_;
    std::optional<FileIdentity> identity_;
    bool encrypted_ = false;
    int32_t collatingOrder_ = 0;
    std::vector<TableListingRow> listing_;
    std::unique_ptr<Snapshot> snapshot_;
    bool snapshotFailed_ = false;
    bool closed_ = false;
    bool lastHung_ = false;
    bool lastCutByDeadline_ = false;
    bool objectsRead_ = false;
    int hangsInARow_ = 0;
    // Why nothing more is asked of the host (the file changed, or it stopped answering).
    std::optional<std::string> unusable_;
};

} // namespace

std::string EngineHostPath() {
    if (const char* configured = std::getenv("CASTOREL_ENGINE"); configured && *configured)
        return configured;
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        for (const fs::path& candidate :
             {self.parent_path() / "castorel-engine",
              self.parent_path().parent_path() / "libexec" / "castorel-wizard" / "castorel-engine"})
            if (fs::is_regular_file(candidate, error))
                return candidate.string();
    }
#ifdef CASTOREL_ENGINE_BUILD_PATH
    // A program run from the build tree uses the host built beside it.
    if (self.string().rfind(CASTOREL_BUILD_DIR, 0) == 0)
        return CASTOREL_ENGINE_BUILD_PATH;
#endif
    return (self.parent_path() / "castorel-engine").string();
}

std::unique_ptr<Database> OpenHostDatabase(const std::string& path, const OpenOptions& options) {
    return std::make_unique<HostDatabase>(path, options);
}

} // namespace jet
