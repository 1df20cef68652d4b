// The engine host's serving loop: it ends when its client goes, and when one request runs
// past its bound, so that no host outlives its use; the copies it forks for a client's
// lanes serve sockets of their own and end the same way.
#include "jet/host/host_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs Serve in a child whose requests hang, asleep or spinning without a system call;
// returns its exit code and how long it ran.
struct Ended {
    int code;
    std::chrono::steady_clock::duration after;
};

Ended ServeHangingRequest(std::chrono::milliseconds bound, bool clientLeaves, bool spins) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t host = fork();
    if (host == 0) {
        close(fds[0]);
        int requests[2];
        if (pipe(requests) != 0 || write(requests[1], "list\n", 5) != 5)
            _exit(8);
        close(requests[1]);
        const int answers = open("/dev/null", O_WRONLY);
        jet::host::Serve(requests[0], answers, fds[1], bound,
                         [spins](std::string_view, jet::host::Replies& replies) {
                             replies.Begin();
                             std::atomic<uint64_t> turns{0};
                             while (spins)
                                 turns.fetch_add(1, std::memory_order_relaxed);
                             std::this_thread::sleep_for(60s);
                         });
        _exit(9);
    }
    close(fds[1]);
    if (clientLeaves) {
        std::this_thread::sleep_for(200ms);
        close(fds[0]);
    }
    int status = 0;
    waitpid(host, &status, 0);
    if (!clientLeaves)
        close(fds[0]);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            std::chrono::steady_clock::now() - start};
}

TEST(HostServer, EndsWhenTheClientGoesOrARequestRunsPastItsBound) {
    struct Case {
        const char* what;
        std::chrono::milliseconds bound;
        bool clientLeaves;
        bool spins;
        int code;
    };
    const Case cases[] = {
        {"the client goes", 0ms, true, false, 0},
        {"the client goes while a request spins", 0ms, true, true, 0},
        {"a request runs past its bound", 500ms, false, false, 2},
        {"a spinning request runs past its bound", 500ms, false, true, 2},
    };
    for (const Case& c : cases) {
        const Ended ended = ServeHangingRequest(c.bound, c.clientLeaves, c.spins);
        EXPECT_EQ(ended.code, c.code) << c.what;
        EXPECT_LT(ended.after, 5s) << c.what;
    }
}

// Sends a request line and reads its answer line, keeping any descriptors passed with it.
std::optional<std::string> Ask(int socket, const std::string& request,
                               std::vector<int>* passed = nullptr) {
    if (write(socket, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        return std::nullopt;
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
        char chunk[4096];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
        iovec piece{chunk, sizeof chunk};
        msghdr message{};
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        if (n <= 0)
            return std::nullopt;
        for (cmsghdr* h = CMSG_FIRSTHDR(&message); h && passed; h = CMSG_NXTHDR(&message, h))
            for (std::size_t i = 0; i < (h->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(h) + i * sizeof(int), sizeof fd);
                passed->push_back(fd);
            }
        answer.append(chunk, static_cast<std::size_t>(n));
    }
    return answer.substr(0, answer.find('\n'));
}

// Whether the process is there and not a zombie (its parent may be gone and not reap it).
bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
        return false;
    const char state = line[line.rfind(')') + 2];
    return state != 'Z' && state != 'X';
}

bool EndsWithin(pid_t pid, std::chrono::seconds limit) {
    const auto start = std::chrono::steady_clock::now();
    while (Running(pid) && std::chrono::steady_clock::now() - start < limit)
        std::this_thread::sleep_for(20ms);
    return !Running(pid);
}

// A host asked for lanes forks copies that answer on the sockets it passes, each apart from
// the host and from the other: the host's death ends none, the end of a copy's socket ends
// that copy, even while a request of it spins.
TEST(HostServer, ForkedLanesServeSocketsOfTheirOwnAndEndWithThem) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    pid_t host = fork();
    if (host == 0) {
        close(fds[0]);
        jet::host::Serve(fds[1], fds[1], fds[1], 0ms,
                         [](std::string_view request, jet::host::Replies& replies) {
                             std::atomic<uint64_t> turns{0};
                             while (request == "spin")
                                 turns.fetch_add(1, std::memory_order_relaxed);
                             replies.Send("ok\x1F" + std::to_string(getpid()) + "\n");
                         });
        _exit(9);
    }
    close(fds[1]);
    std::vector<int> lanes;
    const std::optional<std::string> answer = Ask(fds[0],
                                                  "lanes\x1F"
                                                  "2\n",
                                                  &lanes);
    ASSERT_TRUE(answer);
    ASSERT_EQ(lanes.size(), 2u) << *answer;
    std::vector<pid_t> pids;
    for (std::size_t at = 0; (at = answer->find('\x1F', at)) != std::string::npos;)
        pids.push_back(std::stoi(answer->substr(++at)));
    ASSERT_EQ(pids.size(), 3u) << *answer; // the count, then each copy's process
    EXPECT_EQ(pids[0], 2);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_NE(pids[k + 1], host);
        EXPECT_EQ(Ask(lanes[k], "who\n"), "ok\x1F" + std::to_string(pids[k + 1])) << k;
    }
    EXPECT_EQ(Ask(fds[0], "who\n"), "ok\x1F" + std::to_string(host));

    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
    close(fds[0]);
    for (std::size_t k = 0; k < 2; ++k)
        EXPECT_EQ(Ask(lanes[k], "who\n"), "ok\x1F" + std::to_string(pids[k + 1]))
            << "copy " << k << " after the host died";

    close(lanes[0]);
    EXPECT_TRUE(EndsWithin(pids[1], 5s)) << "the first copy outlived its socket";
    EXPECT_EQ(Ask(lanes[1], "who\n"), "ok\x1F" + std::to_string(pids[2]));
    ASSERT_EQ(write(lanes[1], "spin\n", 5), 5);
    std::this_thread::sleep_for(100ms);
    close(lanes[1]);
    EXPECT_TRUE(EndsWithin(pids[2], 5s)) << "the second copy outlived its socket while spinning";
    for (std::size_t k = 1; k < pids.size(); ++k) // a copy left by a failure
        if (Running(pids[k]))
            kill(pids[k], SIGKILL);
}

} // namespace
