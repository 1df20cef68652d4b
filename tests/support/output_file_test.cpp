// Writing a whole output file: what it refuses, what it writes in place, and that no
// temporary outlives a write, even one that was killed.
#include "support/output_file.h"
#include "support/output_stream.h"

#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A target that is the database being read, however it is named, is refused and the
// database keeps its bytes.
TEST(OutputFile, TheFileBeingReadIsRefusedUnderEveryName) {
    testing_support::TempDir dir("castorel-output");
    const fs::path database = dir / "shop.mdb";
    std::ofstream(database) << "the database";
    fs::create_symlink(database, dir / "link.bas");
    fs::create_hard_link(database, dir / "hard.bas");
    fs::create_directory(dir / "sub");
    struct Case {
        const char* what;
        std::string target;
    };
    const Case cases[] = {
        {"the same path", database.string()},
        {"another spelling", (dir / "sub" / ".." / "shop.mdb").string()},
        {"a symbolic link to it", (dir / "link.bas").string()},
        {"a hard link to it", (dir / "hard.bas").string()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(support::OutputRefusal(c.target, database.string()),
                  "it is the database being read")
            << c.what;
        EXPECT_EQ(support::WriteWholeFile(c.target, "Attribute VB_Name", database.string()),
                  "it is the database being read")
            << c.what;
        EXPECT_EQ(Slurp(database), "the database") << c.what;
        EXPECT_TRUE(fs::is_symlink(dir / "link.bas")) << c.what;
    }
    // Another file is written, and a link to it stays a link.
    std::ofstream(dir / "other.bas") << "old";
    fs::create_symlink(dir / "other.bas", dir / "other-link.bas");
    EXPECT_EQ(support::WriteWholeFile((dir / "other-link.bas").string(), "new", database.string()),
              std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir / "other-link.bas"));
    EXPECT_EQ(Slurp(dir / "other.bas"), "new");
}

// Files that are not regular files are written where they are, never replaced by one.
TEST(OutputFile, ADeviceOrFifoIsWrittenInPlace) {
    testing_support::TempDir dir("castorel-output");
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = Slurp(fifo); });
    EXPECT_EQ(support::WriteWholeFile(fifo.string(), "through the pipe"), std::nullopt);
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A node like /dev/null; only root may make one.
    const fs::path null = dir / "null";
    if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (not root): the device case is not run";
    EXPECT_EQ(support::WriteWholeFile(null.string(), "into nothing"), std::nullopt);
    EXPECT_TRUE(fs::is_character_file(null));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"null", "pipe"}));
}

TEST(OutputFile, StaleTemporariesOfEndedWritersAreRemoved) {
    testing_support::TempDir dir("castorel-output");
    // A process that has ended: a child that is already reaped.
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string prefix(support::kTemporaryPrefix);
    const std::string stale = prefix + std::to_string(ended) + "-17";
    const std::string live = prefix + std::to_string(getpid()) + "-18";
    for (const std::string& name : {stale, live, std::string("notes.txt")})
        std::ofstream(dir / name) << "left over";
    EXPECT_EQ(support::WriteWholeFile((dir / "out.bas").string(), "module"), std::nullopt);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{live, "notes.txt", "out.bas"}));
}

// A write killed half-way (here by the file-size limit's signal) leaves the old file whole
// and no temporary beside it.
TEST(OutputFile, AKilledWriteLeavesTheOldFileAndNoTemporary) {
    testing_support::TempDir dir("castorel-output");
    const fs::path target = dir / "out.bas";
    std::ofstream(target) << "old module";
    pid_t writer = fork();
    if (writer == 0) {
        struct rlimit size {
            64 * 1024, 64 * 1024
        };
        struct rlimit core {
            0, 0
        };
        setrlimit(RLIMIT_CORE, &core);
        setrlimit(RLIMIT_FSIZE, &size);
        signal(SIGXFSZ, SIG_DFL);
        support::WriteWholeFile(target.string(), std::string(1 << 20, 'x'));
        _exit(0);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write was not stopped half-way";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(Slurp(target), "old module");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.bas"});
}

} // namespace

namespace {

// A streamed output replaces the file only at Commit; one abandoned half-way leaves the old
// file and no temporary, and a refused target fails before anything is written.
TEST(OutputStream, ReplacesOnlyAtCommitAndLeavesNothingWhenAbandoned) {
    testing_support::TempDir dir("castorel-stream");
    const fs::path target = dir / "out.sql";
    std::ofstream(target) << "old";
    fs::permissions(target, fs::perms(0640));
    const std::string piece(100000, 'x'); // several pieces pass the stream's buffer
    {
        auto out = support::OutputStream::ToFile(target.string());
        for (int i = 0; i < 5; ++i)
            out->Write(piece);
        EXPECT_EQ(Slurp(target), "old");
    }
    EXPECT_EQ(Slurp(target), "old");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.sql"});

    auto out = support::OutputStream::ToFile(target.string());
    for (int i = 0; i < 5; ++i)
        out->Write(piece);
    EXPECT_EQ(out->Commit(), std::nullopt);
    EXPECT_EQ(Slurp(target).size(), 5 * piece.size());
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.sql"});

    auto refused = support::OutputStream::ToFile(dir.path().string());
    refused->Write("text");
    EXPECT_TRUE(refused->Failed());
    EXPECT_EQ(refused->Commit(), "it is a directory");
}

// A head written last lands before the rest, whether it takes the room reserved for it, less
// or more (the rest then moves), also after the output was synced, and also for an output
// written in place, which waits whole for its head.
TEST(OutputStream, AHeadWrittenLastComesFirst) {
    testing_support::TempDir dir("castorel-head");
    std::string body;
    for (int i = 0; body.size() < 3 * 1000 * 1000; ++i) // several buffers and move pieces
        body += "line " + std::to_string(i) + "\r\n";
    struct Case {
        const char* what;
        std::size_t reserved;
        std::string head;
        bool finishFirst;
    };
    const Case cases[] = {
        {"as reserved", 12, "' part 2 of 9", false},
        {"shorter", 40, "' part 2 of 9", false},
        {"longer", 3, "' part 2 of 10, a longer head than reserved", false},
        {"after the sync", 3, "' part 2 of 10", true},
    };
    for (const Case& c : cases) {
        const fs::path target = dir / "m_2.bas";
        std::ofstream(target) << "old";
        auto out = support::OutputStream::ToFile(target.string());
        out->ReserveHead(c.reserved);
        out->Write(body.substr(0, 100));
        out->Write(body.substr(100));
        if (c.finishFirst) {
            EXPECT_EQ(out->Finish(), std::nullopt) << c.what;
        }
        out->WriteHead(c.head);
        EXPECT_EQ(Slurp(target), "old") << c.what;
        EXPECT_EQ(out->Commit(), std::nullopt) << c.what;
        EXPECT_EQ(Slurp(target), c.head + body) << c.what;
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"m_2.bas"}) << c.what;
    }

    const fs::path inPlace = dir / "in-place.bas";
    const int fd = ::open(inPlace.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    auto out = support::OutputStream::ToFile("/proc/self/fd/" + std::to_string(fd));
    out->ReserveHead(5);
    out->Write(body);
    out->WriteHead("head\r\n");
    EXPECT_EQ(out->Commit(), std::nullopt);
    ::close(fd);
    EXPECT_EQ(Slurp(inPlace), "head\r\n" + body);

    // A head never written fails the output rather than leave a gap before the rest.
    out = support::OutputStream::ToFile((dir / "m_3.bas").string());
    out->ReserveHead(5);
    out->Write(body);
    EXPECT_EQ(out->Commit(), "its first lines were never written");
    EXPECT_FALSE(fs::exists(dir / "m_3.bas"));
}

} // namespace

namespace {

// The files of a set replace theirs only when the set is committed, all of them; a set
// abandoned half-way, or one of whose files fails, leaves every file as it was and no
// temporary.
TEST(OutputSet, ReplacesEveryFileAtCommitOrNone) {
    testing_support::TempDir dir("castorel-set");
    const std::vector<fs::path> targets = {dir / "m.bas", dir / "m_2.bas", dir / "m_3.bas"};
    for (const fs::path& target : targets)
        std::ofstream(target) << "old";
    const std::vector<std::string> names = {"m.bas", "m_2.bas", "m_3.bas"};
    const std::string piece(300000, 'x'); // passes the stream's buffer
    const auto write = [&](support::OutputSet& set, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            auto out = support::OutputStream::ToFile(targets[i].string());
            out->Write(piece);
            out->Write(std::to_string(i));
            EXPECT_EQ(set.Add(targets[i].filename().string(), std::move(out)), std::nullopt);
        }
    };
    const auto expectOld = [&](const char* what) {
        for (const fs::path& target : targets)
            EXPECT_EQ(Slurp(target), "old") << what << ": " << target;
        EXPECT_EQ(Entries(dir.path()), names) << what;
    };
    {
        support::OutputSet set;
        write(set, 2); // the third is never written
    }
    expectOld("abandoned");
    {
        support::OutputSet set;
        write(set, 2);
        const auto failure = set.Add("sub.bas", support::OutputStream::ToFile(dir.path().string()));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->name, "sub.bas");
        EXPECT_EQ(failure->problem, "it is a directory");
        EXPECT_EQ(set.Commit()->name, "sub.bas");
    }
    expectOld("a file failed");

    support::OutputSet set;
    write(set, 3);
    expectOld("before the commit");
    EXPECT_EQ(set.Commit(), std::nullopt);
    for (std::size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(Slurp(targets[i]), piece + std::to_string(i)) << targets[i];
    EXPECT_EQ(Entries(dir.path()), names);
}

} // namespace
