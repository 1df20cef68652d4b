#include "jet/host/host_database.h"

#include "jet/host/host_protocol.h"
#include "jet/host/host_server.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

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

// Forked hosts killed but not yet reaped. A killed host ends for certain; the command line
// need not wait while the system takes down its copy of the command. They are reaped when
// another host ends, and by the system once this process has ended.
class Unreaped {
public:
    static void Add(pid_t pid) {
        std::lock_guard lock(mutex_);
        pids_.push_back(pid);
        std::erase_if(pids_, [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; });
    }

private:
    static inline std::mutex mutex_;
    static inline std::vector<pid_t> pids_;
};

// One running host process and the socket to it.
class HostProcess {
public:
    // The host ends itself when a request takes longer than hostBound or this process goes.
    // With an empty executable the host is this program itself, forked: the child serves
    // the socket with the reader already loaded, in its own address space, and is limited
    // and ended exactly as an executed host is.
    // Each receipt of answer bytes counts one in *receipts.
    HostProcess(const std::string& executable, std::chrono::milliseconds hostBound,
                std::uint64_t* receipts)
        : receipts_(receipts) {
        const std::string bound = "--request-bound-ms=" + std::to_string(hostBound.count());
        const pid_t parent = getpid();
        if (!executable.empty() && access(executable.c_str(), X_OK) != 0)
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
            if (executable.empty()) {
                // Nothing of the parent's stays open: its output files, its end of this
                // socket (whose closing tells the host that its client is gone).
                close_range(3, ~0U, 0);
                // Named apart from the command in ps and top.
                prctl(PR_SET_NAME, "castorel-host");
                host::ServeForked(hostBound);
            }
            execl(executable.c_str(), executable.c_str(), bound.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        socket_ = fds[0];
        forked_ = executable.empty();
    }
    // A host another host forked for this process, serving the socket it passed. It is not a
    // child of this process, and its process id came from a host: it is never signalled. It
    // ends, as every host does, when its socket closes.
    HostProcess(int socket, std::uint64_t* receipts)
        : receipts_(receipts), adopted_(true), socket_(socket) {}
    ~HostProcess() {
        for (int fd : passed_)
            close(fd);
        if (socket_ >= 0)
            close(socket_);
        if (adopted_)
            return;
        Kill();
        if (forked_)
            Unreaped::Add(pid_);
        else
            waitpid(pid_, nullptr, 0);
    }
    // Ends the host without waiting for it, so that several can end at once.
    void Kill() {
        if (adopted_)
            shutdown(socket_, SHUT_RDWR);
        else
            kill(pid_, SIGKILL);
    }

    // The descriptors the host passed with its answers so far.
    std::vector<int> TakePassed() {
        return std::exchange(passed_, {});
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // The answer, or nullopt when the host died, hung past the timeout (hung set) or spoke
    // nonsense.
    std::optional<std::string> Ask(const std::string& line, std::chrono::milliseconds timeout,
                                   bool& hung) {
        hung = false;
        if (!Send(line))
            return std::nullopt;
        return Receive(timeout, hung);
    }

    bool Send(const std::string& line) {
        for (std::size_t sent = 0; sent < line.size();) {
            ssize_t n = send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // The next answer line, without its line break; nullopt when the host died or hung past
    // the timeout (hung set).
    std::optional<std::string> Receive(std::chrono::milliseconds timeout, bool& hung) {
        hung = false;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto end = buffer_.find('\n', scanned_); end != std::string::npos) {
                std::string answer(buffer_, taken_, end - taken_);
                taken_ = end + 1;
                scanned_ = taken_;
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
            // What earlier answers took goes before more is read.
            buffer_.erase(0, taken_);
            scanned_ -= taken_;
            taken_ = 0;
            char chunk[65536];
            ssize_t n = ReceiveChunk(chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            scanned_ = buffer_.size();
            buffer_.append(chunk, static_cast<std::size_t>(n));
            ++*receipts_;
        }
    }

private:
    // Reads bytes from the socket, keeping the descriptors passed with them (at most
    // kMostLanes are kept; the system closes those past the room given, this the rest).
    ssize_t ReceiveChunk(char* chunk, std::size_t size) {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * host::kMostLanes)];
        iovec piece{chunk, size};
        msghdr message{};
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(socket_, &message, MSG_CMSG_CLOEXEC);
        if (n < 0 || message.msg_controllen == 0)
            return n;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
                continue;
            const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                if (passed_.size() < static_cast<std::size_t>(host::kMostLanes))
                    passed_.push_back(fd);
                else
                    close(fd);
            }
        }
        return n;
    }

    std::uint64_t* receipts_;
    pid_t pid_ = -1;
    bool forked_ = false;  // the host is this program, not the host program
    bool adopted_ = false; // forked by another host
    std::vector<int> passed_;
    int socket_ = -1;
    std::string buffer_;
    std::size_t taken_ = 0;   // bytes of buffer_ given out as answers
    std::size_t scanned_ = 0; // bytes of buffer_ known to hold no line break
};

class HostDatabase : public Database {
public:
    HostDatabase(std::string path, const OpenOptions& options)
        : path_(std::move(path)), password_(options.password), timeout_(options.requestTimeout),
          executable_(options.forkHost && !std::getenv("CASTOREL_ENGINE") ? std::string()
                                                                          : EngineHostPath()) {
        // Only the first host is forked, while this process is small; later ones started here
        // (a host started again, the host of a lane the first host could not fork) run the
        // host program when there is one, as a forked host would carry a copy of everything
        // this process holds by then.
        if (executable_.empty()) {
            std::string program = EngineHostPath();
            if (access(program.c_str(), X_OK) == 0)
                laneExecutable_ = std::move(program);
        } else {
            laneExecutable_ = executable_;
        }
        readers_ = options.readers > 0
                       ? options.readers
                       : std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1,
                                    kMostReaders);
        if (options.totalTimeout) {
            totalTimeout_ = *options.totalTimeout;
            deadline_ = std::chrono::steady_clock::now() + *options.totalTimeout;
        }
        // The catalogue is read once here so that a file whose catalogue crashes the host
        // fails to open at all; its listing is kept.
        listing_ = Read(LineWriter().Add("list").Finish(), "its catalogue", [](LineReader& reader) {
            std::vector<TableListingRow> rows;
            rows.reserve(reader.UnitsLeft() / 3); // three units a row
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
        CheckUsable([] { return std::string("its catalogue"); }, false);
        CheckFile();
        return listing_;
    }
    std::vector<Property> Properties() override {
        return Read(LineWriter().Add("properties").Finish(), "the database's properties",
                    host::ReadProperties);
    }
    TableDef TableDefs(const std::string& name) override {
        CheckUsable([&] { return "table '" + name + "'"; });
        return Object<TableDef>({name, false}, host::ReadTableDef);
    }
    RenderedTable RenderTable(const std::string& name, std::string_view renderer) override {
        CheckUsable([&] { return "table '" + name + "'"; });
        return Object<RenderedTable>({name, false, std::string(renderer)}, host::ReadRenderedTable);
    }
    QueryDef OpenQueryDef(const std::string& name) override {
        CheckUsable([&] { return "query '" + name + "'"; });
        return Object<QueryDef>({name, true}, host::ReadQueryDef);
    }
    QueryDef QueryText(const std::string& name) override {
        CheckUsable([&] { return "query '" + name + "'"; });
        return Object<QueryDef>({name, true, "", true}, host::ReadQueryDef);
    }
    void WillRead(std::vector<ObjectRef> objects) override {
        StopStream();
        plan_ = std::move(objects);
        planIndex_.clear();
        early_.clear();
        for (std::size_t i = plan_.size(); i-- > 0;)
            planIndex_[Key(plan_[i])] = i;
        // A plan of many tables is read by several hosts at once, object by object in turn.
        // Tables the hosts write as text cost this process little, so more hosts pay off
        // sooner for them; for the others, decoding here is what limits the pace.
        // Each host that reads a query reads the rows of every stored query first, so
        // queries pay off a second host only in the thousands.
        const auto tables = std::count_if(plan_.begin(), plan_.end(),
                                          [](const ObjectRef& object) { return !object.query; });
        const auto rendered =
            std::count_if(plan_.begin(), plan_.end(), [](const ObjectRef& object) {
                return !object.query && !object.renderer.empty();
            });
        std::size_t lanes = 1;
        const std::size_t queries = plan_.size() - static_cast<std::size_t>(tables);
        if (static_cast<std::size_t>(rendered) >= kParallelRenderedFrom)
            lanes = static_cast<std::size_t>(readers_);
        else if (static_cast<std::size_t>(tables) >= kParallelFrom ||
                 queries >= kParallelQueriesFrom)
            lanes = static_cast<std::size_t>(std::min(readers_, kMostDecodedReaders));
        lanes_.clear();
        lanes_.resize(lanes);
        for (std::size_t k = 0; k < lanes; ++k)
            lanes_[k].received = k;
        StartLanesEarly();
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
    ~HostDatabase() override { KillHosts(); }
    void Close() override {
        KillHosts();
        process_.reset();
        lanes_.clear();
        plan_.clear();
        planIndex_.clear();
        early_.clear();
        closed_ = true;
    }

private:
    // Object requests that hang one after the other, with none read since the open, after
    // which the file counts as damaged and nothing more is asked of it.
    static constexpr int kHangsBeforeDamaged = 2;

    // Fails at once when the database is closed, its file was found not to be the one
    // opened, it stopped answering, or the time for the whole run is used up.
    // (what names the object for the message, and is called only for one.)
    template <typename What> void CheckUsable(const What& what, bool reads = true) {
        if (closed_)
            throw EngineError("Object invalid or no longer set.");
        if (unusable_)
            throw EngineError(*unusable_);
        if (reads && OutOfTimeNow())
            throw EngineError(OutOfTime(what()));
    }

    // Fails, and every later call with it, when the file at the path is no longer the one
    // opened. A single request checks before it is sent. A plan's answers are checked once
    // per receipt from the hosts, after the bytes came and before any answer in them is
    // used: each answer was read before its bytes came, so a file found unchanged then was
    // unchanged while the host read it. Answers of a long plan come many to a receipt.
    void CheckFile() {
        if (!unusable_ && identity_) {
            checkedReceipts_ = receipts_;
            std::optional<FileStat> now = FileStat::OfPath(path_);
            if (!now || *now != identity_->stat)
                unusable_ = FileChangedError(path_, !now).what();
        }
        if (unusable_)
            throw EngineError(*unusable_);
    }

    std::string OutOfTime(const std::string& what) const {
        return "The database '" + path_ + "': " + what +
               " was not read: the time for the whole run (" +
               std::to_string(totalTimeout_.count() / 1000) + " s) is used up.";
    }

    // The kind, the renderer of a rendered table, and the name folded to ASCII lower case, in
    // one string built at once (it is made for every object read).
    static std::string Key(const ObjectRef& object) {
        const bool rendered = !object.query && !object.renderer.empty();
        std::string key;
        key.reserve(2 + object.renderer.size() + object.name.size());
        key += rendered ? 'r' : object.query ? (object.textOnly ? 'x' : 'q') : 't';
        if (rendered) {
            key += object.renderer;
            key += '\n';
        }
        for (const char c : object.name)
            key += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        return key;
    }

    // The units that ask for the object, in a "read" request or on their own.
    static void AddObject(LineWriter& request, const ObjectRef& object) {
        if (object.query)
            request.Add(object.textOnly ? "querytext" : "query");
        else if (!object.renderer.empty())
            request.Add("render").Add(object.renderer);
        else
            request.Add("table");
        request.Add(object.name);
    }

    static std::string What(const ObjectRef& object) {
        return (object.query ? "query '" : "table '") + object.name + "'";
    }

    // One table or query: from the plan's stream when it is part of the plan and not passed
    // yet, else asked for on its own.
    template <typename Def, typename Decode> Def Object(const ObjectRef& object, Decode decode) {
        auto planned = planIndex_.find(Key(object));
        if (planned != planIndex_.end()) {
            const std::size_t position = planned->second;
            if (auto early = early_.find(position); early != early_.end()) {
                Answer answer = std::move(early->second);
                early_.erase(early);
                return Decoded<Def>(std::move(answer), position, decode);
            }
            if (position >= LaneOf(position).received) {
                Answer answer = Streamed(position);
                if (receipts_ != checkedReceipts_)
                    CheckFile();
                return Decoded<Def>(std::move(answer), position, decode);
            }
        }
        CheckFile();
        StopStream();
        LineWriter request;
        AddObject(request, object);
        return ReadObject(request.Finish(), What(object), decode);
    }

    // An object's answer line, or the failure that stands for it.
    struct Answer {
        std::string line;
        std::optional<EngineError> failure;
    };

    template <typename Def, typename Decode>
    Def Decoded(Answer answer, std::size_t position, Decode decode) {
        if (answer.failure)
            throw *answer.failure;
        LineReader reader(answer.line);
        std::optional<std::string> message;
        try {
            const std::string status = reader.Text();
            if (status == host::kOk) {
                Def def = decode(reader);
                if (reader.AtEnd()) {
                    objectsRead_ = true;
                    hangsInARow_ = 0;
                    return def;
                }
            } else if (status == host::kError || status == host::kChanged) {
                message = reader.Text();
                if (!reader.AtEnd())
                    message.reset();
                else if (status == host::kChanged)
                    unusable_ = message;
            }
        } catch (const EngineError&) {
            message.reset();
        }
        if (unusable_) {
            StopLane(position % lanes_.size());
            throw EngineError(*unusable_);
        }
        if (message)
            throw EngineError(*message);
        // An answer that cannot be decoded counts as a failed host.
        StopLane(position % lanes_.size());
        throw FailureOf(What(plan_[position]));
    }

    // One host reading the plan's positions k, k + lanes, k + 2 lanes, ... in turn; lane 0
    // reads with the host of single requests unless it has a host of its own.
    struct Lane {
        std::unique_ptr<HostProcess> process;
        std::size_t received = 0; // the next position the lane answers
        bool streaming = false;
        bool opening = false; // the answer to the host's open is not read yet
        bool own = false;     // lane 0 with a host of its own
    };

    Lane& LaneOf(std::size_t position) { return lanes_[position % lanes_.size()]; }
    std::unique_ptr<HostProcess>& HostOf(std::size_t lane) {
        return lane == 0 && !lanes_[0].own ? process_ : lanes_[lane].process;
    }

    // Reads the plan's stream up to position, keeping the answers of the lane's objects
    // before it for when they are asked for. A host that dies or hangs on an object fails
    // that object alone: its lane goes on from its next object with a fresh host.
    Answer Streamed(std::size_t position) {
        const std::size_t k = position % lanes_.size();
        Lane& lane = lanes_[k];
        for (;;) {
            if (!lane.streaming)
                StartStream(k);
            const std::size_t at = lane.received;
            Answer answer;
            bool answered = false;
            try {
                answer = NextStreamed(k, at);
                answered = true;
            } catch (const PasswordError&) {
                throw;
            } catch (const EngineError& error) {
                answer.failure = error;
            }
            lane.received = at + lanes_.size();
            // A host that has answered its whole part of the plan waits for its next request,
            // so the requests that follow the plan go to it.
            if (answered && lane.received >= plan_.size())
                lane.streaming = false;
            if (at == position)
                return answer;
            early_.emplace(at, std::move(answer));
        }
    }

    // The answer of lane k's next object, at position at of the plan.
    Answer NextStreamed(std::size_t k, std::size_t at) {
        if (unusable_)
            throw EngineError(*unusable_);
        if (OutOfTimeNow())
            throw EngineError(OutOfTime(What(plan_[at])));
        if (lanes_[k].opening) {
            lanes_[k].opening = false;
            try {
                FinishOpen(HostOf(k), What(plan_[at]));
            } catch (const EngineError&) {
                StopLane(k);
                throw;
            }
        }
        const std::chrono::milliseconds bound = Bound();
        auto line = HostOf(k)->Receive(bound, lastHung_);
        if (line)
            return Answer{std::move(*line), std::nullopt};
        StopLane(k);
        EngineError failure = FailureOf(What(plan_[at]));
        CountHang();
        throw failure;
    }

    // Sends lane k's part of the plan, from its next position on, to its host (a new one
    // when there is none).
    void StartStream(std::size_t k) {
        Lane& lane = lanes_[k];
        const std::string what = What(plan_[lane.received]);
        if (unusable_)
            throw EngineError(*unusable_);
        if (OutOfTimeNow())
            throw EngineError(OutOfTime(what));
        std::unique_ptr<HostProcess>& host = HostOf(k);
        if (!host)
            host = StartHost(what, k == 0 && !lane.own ? Program() : laneExecutable_);
        if (!host->Send(ReadRequest(k))) {
            host.reset();
            throw FailureOf(what);
        }
        lane.streaming = true;
    }

    // The request for lane k's part of the plan, from its next position on.
    std::string ReadRequest(std::size_t k) const {
        LineWriter request;
        request.Add("read");
        for (std::size_t i = lanes_[k].received; i < plan_.size(); i += lanes_.size())
            AddObject(request, plan_[i]);
        return request.Finish();
    }

    // Starts the hosts of the lanes as soon as the plan is known and sends them their read
    // requests, so that they read at once. The host of single requests forks a host for
    // every lane, with the file open, and stays free for the requests outside the plan.
    // When it forks fewer, lane 0 reads with it, and the lanes without a forked host get
    // hosts started here, sent their open with the read, whose answer is read with their
    // first object. A host that cannot be started here is started again when its lane is
    // first read.
    void StartLanesEarly() {
        std::vector<int> sockets =
            lanes_.size() > 1 ? ForkedLanes(lanes_.size()) : std::vector<int>();
        // The forked hosts go to the lanes from lane 0 when there is one for each, else from 1.
        const std::size_t first = sockets.size() == lanes_.size() ? 0 : 1;
        lanes_[0].own = first == 0;
        for (std::size_t k = first; k < lanes_.size(); ++k) {
            Lane& lane = lanes_[k];
            if (k - first < sockets.size()) {
                lane.process = std::make_unique<HostProcess>(sockets[k - first], &receipts_);
                if (lane.process->Send(ReadRequest(k)))
                    lane.streaming = true;
                else
                    lane.process.reset();
                continue;
            }
            try {
                lane.process = SpawnHost(ForkLanes() ? std::string() : laneExecutable_);
            } catch (const EngineError&) {
                continue;
            }
            if (!lane.process->Send(OpenRequest()) || !lane.process->Send(ReadRequest(k))) {
                lane.process.reset();
                continue;
            }
            lane.opening = true;
            lane.streaming = true;
        }
    }

    // The sockets of up to count hosts forked by the host of single requests, which share
    // its open of the file: none starts the host program or opens the file again. Empty when
    // that host is busy or gone or forks none; one that does not answer is ended.
    std::vector<int> ForkedLanes(std::size_t count) {
        if (!process_ || lanes_[0].streaming || unusable_)
            return {};
        const std::chrono::milliseconds bound = Bound();
        std::optional<std::string> answer = process_->Ask(
            LineWriter().Add("lanes").Add(static_cast<int64_t>(count)).Finish(), bound, lastHung_);
        std::vector<int> sockets = process_->TakePassed();
        std::size_t forked = 0;
        if (!answer) {
            process_.reset();
        } else {
            try {
                LineReader reader(*answer);
                if (reader.Text() == host::kOk)
                    forked = static_cast<std::size_t>(std::max<int64_t>(reader.Number(), 0));
            } catch (const EngineError&) {
            }
        }
        const bool sound = forked == sockets.size() && forked <= count &&
                           std::all_of(sockets.begin(), sockets.end(), [](int fd) {
                               struct stat status {};
                               return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
                           });
        if (!sound) {
            for (int fd : sockets)
                close(fd);
            return {};
        }
        return sockets;
    }

    // A host still answering a plan cannot take another request: it is ended, and its lane
    // goes on with a fresh host when its next object is asked for.
    void StopLane(std::size_t k) {
        HostOf(k).reset();
        lanes_[k].streaming = false;
        lanes_[k].opening = false;
    }

    // The host of single requests may be streaming lane 0.
    void StopStream() {
        if (!lanes_.empty() && !lanes_[0].own && lanes_[0].streaming)
            StopLane(0);
    }

    // After an object that failed: a hang with nothing read since the open counts towards
    // marking the file as damaged.
    void CountHang() {
        if (lastHung_ && !lastCutByDeadline_ && !objectsRead_ &&
            ++hangsInARow_ >= kHangsBeforeDamaged)
            unusable_ = "The database '" + path_ +
                        "' is damaged: reading it stops answering, so nothing more is read "
                        "from it.";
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
            CountHang();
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
        return FailureOf(what);
    }

    // What a failed host's request says, for what it read.
    EngineError FailureOf(const std::string& what) const {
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
        StopStream();
        std::optional<std::string> answer;
        if (!process_) {
            // A new host is sent its open and this request together, and answers them in
            // turn; when the open fails, the host goes with the request unanswered.
            process_ = SpawnHost(Program());
            if (!process_->Send(OpenRequest() + request))
                throw Failed(what);
            FinishOpen(process_, what);
            answer = process_->Receive(Bound(), lastHung_);
        } else {
            answer = Ask(request);
        }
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

    // The program of the next host of single requests and lane 0.
    const std::string& Program() {
        const bool first = !hostStarted_;
        hostStarted_ = true;
        return first ? executable_ : laneExecutable_;
    }

    // A new host opens the file: with the password the first time, afterwards as verified
    // for the file of the identity the first open answered.
    std::unique_ptr<HostProcess> StartHost(const std::string& what, const std::string& executable) {
        auto process = SpawnHost(executable);
        if (!process->Send(OpenRequest()))
            throw FailureOf(what);
        FinishOpen(process, what);
        return process;
    }

    std::unique_ptr<HostProcess> SpawnHost(const std::string& executable) {
        return std::make_unique<HostProcess>(executable, timeout_ + kHostBoundMargin, &receipts_);
    }

    std::string OpenRequest() const {
        LineWriter open;
        open.Add("open").Add(path_);
        if (identity_) {
            open.Add(password_.value_or("")).Add("verified");
            host::Append(open, *identity_);
        } else if (password_) {
            open.Add(*password_);
        }
        return open.Finish();
    }

    // Reads the answer to the open request sent to process; a refusal or failure ends the
    // host (process is reset) and is thrown.
    void FinishOpen(std::unique_ptr<HostProcess>& process, const std::string& what) {
        auto answer = process->Receive(Bound(), lastHung_);
        if (!answer) {
            process.reset();
            throw FailureOf(what);
        }
        try {
            LineReader reader(*answer);
            std::string status = reader.Text();
            if (status != host::kOk) {
                std::string message = reader.Text();
                process.reset();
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
            if (process) {
                process.reset();
                throw FailureOf(what);
            }
            throw;
        }
    }

    // Every host is told to end before any is waited for.
    void KillHosts() {
        if (process_)
            process_->Kill();
        for (Lane& lane : lanes_)
            if (lane.process)
                lane.process->Kill();
    }

    // Plans of this many tables written as text by the hosts are read by several hosts at
    // once, at most kMostReaders; plans of kParallelFrom other tables by at most
    // kMostDecodedReaders, as decoding them here is what limits their pace.
    static constexpr std::size_t kParallelRenderedFrom = 32;
    static constexpr std::size_t kParallelFrom = 200;
    // Plans of this many queries are read by kMostDecodedReaders hosts.
    static constexpr std::size_t kParallelQueriesFrom = 1000;
    static constexpr int kMostReaders = 4;
    static constexpr int kMostDecodedReaders = 2;
    // The hosts of a shorter plan's lanes that are started here are forked like the first:
    // for them the start of the host program would be a large share of the work. A longer
    // plan's run the program, so that none carries a copy of this process.
    static constexpr std::size_t kForkLanesBelow = 2000;
    bool ForkLanes() const { return executable_.empty() && plan_.size() < kForkLanesBelow; }

    // The host's own bound on a request lies a little past the client's, so that the
    // client normally ends a hung host first and names what hung.
    static constexpr std::chrono::milliseconds kHostBoundMargin{2000};

    std::string path_;
    std::optional<std::string> password_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds totalTimeout_{0};
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::string executable_;     // empty: hosts are forked
    std::string laneExecutable_; // the same for every host after the first
    bool hostStarted_ = false;
    std::unique_ptr<HostProcess> process_;
    std::optional<FileIdentity> identity_;
    std::uint64_t receipts_ = 0;        // of answer bytes from any host
    std::uint64_t checkedReceipts_ = 0; // receipts_ at the last check of the file
    bool encrypted_ = false;
    int32_t collatingOrder_ = 0;
    std::vector<TableListingRow> listing_;
    // The objects the caller said it will read, each key's first position, and the answers
    // read ahead of the object asked for, and the lanes the plan is read in.
    std::vector<ObjectRef> plan_;
    std::unordered_map<std::string, std::size_t> planIndex_;
    std::unordered_map<std::size_t, Answer> early_;
    std::vector<Lane> lanes_;
    int readers_ = 1;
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
