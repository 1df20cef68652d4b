// The engine host's serving loop: it ends when its client goes, and when one request runs
// past its bound, so that no host outlives its use.
#include "jet/host/host_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

} // namespace
