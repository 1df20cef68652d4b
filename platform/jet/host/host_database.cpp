#include "jet/host/host_database.h"

#include "jet/host/host_protocol.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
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
    explicit HostProcess(const std::string& executable) {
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
            execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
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

    // The answer, or nullopt when the host died, hung past the timeout or spoke nonsense.
    std::optional<std::string> Ask(const std::string& line, std::chrono::milliseconds timeout) {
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

// The file's size and modification time when something was read from it.
struct FileStamp {
    fs::file_time_type modified;
    uintmax_t size = 0;
    bool known = false;

    static FileStamp Of(const std::string& path) {
        FileStamp stamp;
        std::error_code timeError, sizeError;
        stamp.modified = fs::last_write_time(path, timeError);
        stamp.size = fs::file_size(path, sizeError);
        stamp.known = !timeError && !sizeError;
        return stamp;
    }
    // Whether the file still looks as it did; a file whose stamp cannot be read never does.
    bool Matches(const std::string& path) const {
        FileStamp now = Of(path);
        return known && now.known && now.modified == modified && now.size == size;
    }
};

class HostDatabase : public Database {
public:
    HostDatabase(std::string path, const OpenOptions& options)
        : path_(std::move(path)), password_(options.password), timeout_(options.requestTimeout),
          executable_(EngineHostPath()) {
        // The catalogue is read once here so that a file whose catalogue crashes the host
        // fails to open at all; its listing answers the first ListTables.
        AskListing();
        // The password has done its work: hosts started later open the file as verified.
        // An encrypted file's pages need it again, so it is kept for that file alone.
        if (!encrypted_)
            password_.reset();
        verified_ = true;
    }

    std::string Name() const override { return path_; }
    int32_t CollatingOrder() const override { return collatingOrder_; }
    std::vector<TableListingRow> ListTables() override {
        if (closed_)
            throw EngineError("Object invalid or no longer set.");
        if (!listing_ || !listing_->stamp.Matches(path_))
            AskListing();
        return listing_->rows;
    }
    TableDef TableDefs(const std::string& name) override {
        if (const Snapshot::Entry* entry = FromSnapshot(name, false))
            return entry->error ? throw EngineError(*entry->error) : entry->table;
        return Read(LineWriter().Add("table").Add(name).Finish(), "table '" + name + "'",
                    host::ReadTableDef);
    }
    QueryDef OpenQueryDef(const std::string& name) override {
        if (const Snapshot::Entry* entry = FromSnapshot(name, true))
            return entry->error ? throw EngineError(*entry->error) : entry->query;
        return Read(LineWriter().Add("query").Add(name).Finish(), "query '" + name + "'",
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
        listing_.reset();
        closed_ = true;
    }

private:
    // Every object of the file as the host read it in one request, kept while the file's
    // size and modification time stay as they were: a request per object costs a round
    // trip to the host, which dominates reading a large database otherwise. When the host
    // fails on the whole read (one object crashes or hangs it), each object is asked for
    // on its own, so that only the damaged one fails.
    struct Snapshot {
        struct Entry {
            TableDef table;
            QueryDef query;
            std::optional<std::string> error;
        };
        std::map<std::pair<bool, std::string>, Entry> objects; // (is query, folded name)
        FileStamp stamp;
    };
    // The listing as the host last gave it, kept on the same terms as the snapshot.
    struct Listing {
        std::vector<TableListingRow> rows;
        FileStamp stamp;
    };

    void AskListing() {
        auto listing = std::make_unique<Listing>();
        listing->stamp = FileStamp::Of(path_);
        listing->rows =
            Read(LineWriter().Add("list").Finish(), "its catalogue", [](LineReader& reader) {
                std::vector<TableListingRow> rows;
                while (!reader.AtEnd())
                    rows.push_back(host::ReadListingRow(reader));
                return rows;
            });
        listing_ = std::move(listing);
    }

    static std::string Fold(std::string name) {
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return name;
    }

    const Snapshot::Entry* FromSnapshot(const std::string& name, bool query) {
        if (closed_ || snapshotFailed_)
            return nullptr;
        if (!snapshot_ || !snapshot_->stamp.Matches(path_))
            snapshot_ = TakeSnapshot();
        if (!snapshot_)
            return nullptr;
        auto it = snapshot_->objects.find({query, Fold(name)});
        return it == snapshot_->objects.end() ? nullptr : &it->second;
    }

    std::unique_ptr<Snapshot> TakeSnapshot() {
        auto snapshot = std::make_unique<Snapshot>();
        snapshot->stamp = FileStamp::Of(path_);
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
            return nullptr;
        }
        return snapshot;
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
        return EngineError("The database '" + path_ + "' is damaged: reading " + what + " failed.");
    }

    // Sends one request, starting (and opening the file in) a new host when there is none.
    // A host that dies or hangs is ended, and the request fails naming what it read.
    std::string Request(const std::string& request, const std::string& what) {
        if (closed_)
            throw EngineError("Object invalid or no longer set.");
        if (!process_) {
            process_ = std::make_unique<HostProcess>(executable_);
            LineWriter open;
            open.Add("open").Add(path_);
            if (password_ || verified_)
                open.Add(password_.value_or(""));
            if (verified_)
                open.Add("verified");
            auto answer = process_->Ask(open.Finish(), timeout_);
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
                    throw EngineError(message);
                }
                collatingOrder_ = static_cast<int32_t>(reader.Number());
                encrypted_ = !reader.AtEnd() && reader.Number() != 0;
            } catch (const PasswordError&) {
                throw;
            } catch (const EngineError&) {
                if (process_)
                    throw Failed(what);
                throw;
            }
        }
        auto answer = process_->Ask(request, timeout_);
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

    std::string path_;
    std::optional<std::string> password_;
    std::chrono::milliseconds timeout_;
    std::string executable_;
    std::unique_ptr<HostProcess> process_;
    bool verified_ = false;
    bool encrypted_ = false;
    int32_t collatingOrder_ = 0;
    std::unique_ptr<Snapshot> snapshot_;
    std::unique_ptr<Listing> listing_;
    bool snapshotFailed_ = false;
    bool closed_ = false;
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
