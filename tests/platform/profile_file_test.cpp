/*
 * Exercises reading and writing of profile entries on real files in a temporary folder, from
 * choosing the folder and resolving a file name to bounded reads, snapshots and replacement of a
 * file on disk. Most cases seed a file, call the read or write functions, then compare the bytes
 * and the folder listing, so a stray temporary shows up as an extra name. Environment changes are
 * scoped to a block because the environment is shared by the whole process. Where a test must
 * lower its rights or limits, it does so in a forked child, which reports back through its exit
 * code.
 */
#include "platform/profile/profile_file.h"

#include "tests/support/temp_config_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::ConfigDirectory;
using platform::ProfileEntry;
using platform::ProfilePath;
using platform::ProfileSnapshot;
using platform::ReadProfileString;
using platform::WriteProfileString;
using platform::WriteProfileStrings;

// Sets or clears one environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // The old value is copied into `saved_` before `Set` runs, because `setenv` may invalidate the
    // pointer that `getenv` returned. An empty string sets the variable to nothing, while
    // `nullopt` removes it; the tests below treat these as separate cases.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        Set(value);
    }
    // If the variable did not exist at construction, `saved_` is still `nullopt` and this removes
    // it again instead of leaving it empty.
    ~ScopedEnv() { Set(saved_); }
    // A copy would restore the variable a second time, possibly after a later object had changed
    // it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(ConfigDirectory, OverrideThenXdgThenHome) {
    using Env = std::optional<std::string>;
    const struct {
        Env override, xdg, home;
        fs::path expected;
    } cases[] = {
        {"/tmp/override", "/xdg", "/home/u", "/tmp/override"},
        {"", "/xdg", "/home/u", "/xdg/castorel-wizard"},
        {std::nullopt, "/xdg", "/home/u", "/xdg/castorel-wizard"},
        {std::nullopt, "", "/home/u", "/home/u/.config/castorel-wizard"},
        {std::nullopt, "relative/xdg", "/home/u", "/home/u/.config/castorel-wizard"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.config/castorel-wizard"},
    };
    // The three guards live for one iteration, so each case starts from the environment the test
    // began with. An empty override counts as unset, and a relative XDG path is passed over in
    // favour of HOME.
    for (const auto& c : cases) {
        ScopedEnv override("CASTOREL_CONFIG_DIR", c.override);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(ConfigDirectory(), c.expected) << c.expected;
    }
}

class ProfileFile : public testing_support::TempConfigDir {
protected:
    // Reads from section "Code" through a 256-byte buffer. The returned count excludes the
    // terminator, so `buffer[count]` must be the zero byte; a value of 256 or more characters
    // would not fit here.
    std::string Read(const std::string& key, const std::string& defaultValue = "default",
                     const std::string& fileName = "TEST.INI") {
        std::array<char, 256> buffer{};
        const std::size_t count = ReadProfileString("Code", key, defaultValue, buffer, fileName);
        EXPECT_EQ(buffer[count], '\0');
        return std::string(buffer.data(), count);
    }

    // Sorted because directory iteration has no defined order. Comparing the full list catches
    // both leftovers and files created by mistake.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        std::ranges::sort(names);
        return names;
    }
};

// A slash anywhere in the name decides the case: "sub/other.ini" stays relative to the working
// directory and is not placed under the config directory.
TEST_F(ProfileFile, BareNamesLiveInTheConfigDirectory) {
    EXPECT_EQ(ProfilePath("ORVEX.INI"), dir_ / "ORVEX.INI");
    EXPECT_EQ(ProfilePath("/srv/other.ini"), fs::path("/srv/other.ini"));
    EXPECT_EQ(ProfilePath("sub/other.ini"), fs::path("sub/other.ini"));
}

TEST_F(ProfileFile, ReadsIntoABoundedBuffer) {
    WriteFile(File("TEST.INI"), "[Code]\nA=abcdef\n");
    // The size includes the terminator. "abcdef" needs 7 bytes, 4 bytes leave room for "abc", and
    // 1 byte holds the terminator alone. Defaults are cut the same way: "xyz" in 3 bytes gives
    // "xy".
    const struct {
        std::string key, defaultValue;
        std::size_t size;
        std::string expected;
    } cases[] = {
        {"A", "", 256, "abcdef"}, {"A", "", 7, "abcdef"},   {"A", "", 4, "abc"},
        {"A", "", 1, ""},         {"B", "xyz", 256, "xyz"}, {"B", "xyz", 3, "xy"},
    };
    for (const auto& c : cases) {
        // Filling with '#' proves that the terminator was written by the call and was not there
        // already.
        std::vector<char> buffer(c.size, '#');
        const std::size_t count =
            ReadProfileString("Code", c.key, c.defaultValue, buffer, "TEST.INI");
        EXPECT_EQ(std::string(buffer.data(), count), c.expected) << c.key << " in " << c.size;
        EXPECT_EQ(buffer[count], '\0') << c.key << " in " << c.size;
    }
    // An empty span has no room even for a terminator, so nothing may be written. The one real
    // byte behind it would reveal a write past the end.
    std::array<char, 1> untouched{'#'};
    EXPECT_EQ(ReadProfileString("Code", "A", "", std::span<char>(untouched.data(), 0), "TEST.INI"),
              0u);
    EXPECT_EQ(untouched[0], '#');
}

TEST_F(ProfileFile, SnapshotReadsTheStateItWasTakenIn) {
    WriteFile(File("TEST.INI"), "[Code]\nA=1\nB=2\n");
    // Both snapshots use the same name, with the write between them. The first must go on
    // answering "1" and "2", even though the file on disk now holds "3" and "4".
    const ProfileSnapshot before("TEST.INI");
    ASSERT_TRUE(WriteProfileStrings(
        std::vector<ProfileEntry>{{"Code", "A", "3"}, {"Code", "B", "4"}}, "TEST.INI"));
    const ProfileSnapshot after("TEST.INI");
    const ProfileSnapshot missing("NONE.INI");
    const auto read = [](const ProfileSnapshot& file, std::string_view key) {
        std::array<char, 8> buffer{};
        return std::string(buffer.data(), file.ReadString("Code", key, "-", buffer));
    };
    EXPECT_EQ(read(before, "A") + read(before, "B"), "12");
    EXPECT_EQ(read(after, "A") + read(after, "B"), "34");
    EXPECT_EQ(read(missing, "A"), "-");
}

TEST_F(ProfileFile, MissingFileGivesDefault) {
    EXPECT_EQ(Read("A", "fallback"), "fallback");
    // Reading must not create the file as a side effect.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{});
}

TEST_F(ProfileFile, WriteCreatesFileAndConfigDirectory) {
    // Neither level exists yet, so the write has to create both folders before it can create the
    // file.
    const fs::path nested = dir_ / "nested" / "deeper";
    ScopedEnv override("CASTOREL_CONFIG_DIR", nested.string());
    ASSERT_TRUE(WriteProfileString("Code", "A", "1", "TEST.INI"));
    EXPECT_EQ(ReadFile(nested / "TEST.INI"), "[Code]\nA=1\n");
    EXPECT_EQ(Read("A"), "1");
}

TEST_F(ProfileFile, WriteReplacesTheFileAndKeepsItsPermissions) {
    WriteFile(File("TEST.INI"), "; mine\r\n[Code]\r\nA=1\r\n");
    fs::permissions(File("TEST.INI"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The first write replaces a value and the second appends a line, so both paths must keep the
    // CRLF line ends and the mode. A replacement file created with default permissions would fail
    // the mode check.
    ASSERT_TRUE(WriteProfileString("Code", "A", "2", "TEST.INI"));
    ASSERT_TRUE(WriteProfileString("Code", "B", "3", "TEST.INI"));
    EXPECT_EQ(ReadFile(File("TEST.INI")), "; mine\r\n[Code]\r\nA=2\r\nB=3\r\n");
    EXPECT_EQ(fs::status(File("TEST.INI")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"TEST.INI"}); // no temporary left
}

TEST_F(ProfileFile, WriteThroughALinkKeepsTheLink) {
    WriteFile(File("real.ini"), "[Code]\nA=1\n");
    fs::create_symlink(File("real.ini"), File("TEST.INI"));
    ASSERT_TRUE(WriteProfileString("Code", "A", "2", "TEST.INI"));
    // Renaming a new file onto the link's own path would turn the link into a regular file and
    // leave real.ini with the old value; the replacement has to happen at the link's target.
    EXPECT_TRUE(fs::is_symlink(File("TEST.INI")));
    EXPECT_EQ(ReadFile(File("real.ini")), "[Code]\nA=2\n");
}

TEST_F(ProfileFile, FileNamedWithDirectoryIsUsedAsIs) {
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directory(elsewhere);
    const std::string fileName = (elsewhere / "other.ini").string();
    ASSERT_TRUE(WriteProfileString("Code", "A", "1", fileName));
    EXPECT_EQ(Read("A", "", fileName), "1");
    EXPECT_FALSE(fs::exists(File("other.ini")));
}

TEST_F(ProfileFile, FailedWriteLeavesOldStateAndNoTemporary) {
    // The target is a folder: nothing can replace it.
    fs::create_directory(File("TEST.INI"));
    EXPECT_FALSE(WriteProfileString("Code", "A", "1", "TEST.INI"));
    EXPECT_TRUE(fs::is_directory(File("TEST.INI")));
    EXPECT_EQ(Read("A"), "default");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"TEST.INI"});
}

TEST_F(ProfileFile, UnreadableFileIsNeverOverwritten) {
    // Larger than any profile file: read as absent, never replaced by a file of one entry.
    WriteFile(File("TEST.INI"), "[Code]\nA=1\n");
    // Growing the file pads it with zero bytes and leaves the 11 original bytes in front. The
    // entry A=1 is therefore still there, and getting the default shows that the size was refused.
    fs::resize_file(File("TEST.INI"), 17u * 1024u * 1024u);
    EXPECT_EQ(Read("A"), "default");
    EXPECT_FALSE(WriteProfileString("Code", "A", "2", "TEST.INI"));
    EXPECT_EQ(fs::file_size(File("TEST.INI")), 17u * 1024u * 1024u);
}

TEST_F(ProfileFile, ReadOnlyFolderKeepsTheOldFile) {
    WriteFile(File("TEST.INI"), "[Code]\nA=1\n");
    // Permission bits do not stop root: as root the write runs in a child as "nobody", the
    // owner of the folder.
    const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    if (geteuid() == 0 && nobody == nullptr) {
        GTEST_SKIP() << "running as root and there is no user 'nobody' to write as";
    }
    if (nobody != nullptr) {
        ASSERT_EQ(::chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chown(File("TEST.INI").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    // The owner may list and enter the folder but not create or rename names in it. The file
    // itself stays writable, so a rewrite in place would succeed and be caught by the checks
    // below.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    bool written = true;
    if (nobody == nullptr) {
        written = WriteProfileString("Code", "A", "2", "TEST.INI");
    } else {
        // Dropping root with `setuid` cannot be undone, so a child does it and the parent keeps
        // the rights it needs to go on.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, since after `setuid` the process may no longer change it. Exit
            // code 4 means the switch failed, 3 that the write was refused and 0 that it was done.
            // `_exit` keeps the child from running the parent's exit handlers.
            if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                _exit(4);
            _exit(WriteProfileString("Code", "A", "2", "TEST.INI") ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 4) << "could not become nobody";
        written = WEXITSTATUS(status) == 0;
    }
    // Access comes back before the checks, which need to list the folder and read the file.
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(File("TEST.INI")), "[Code]\nA=1\n");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"TEST.INI"});
}

// A write that fails after its temporary exists, in a way root cannot bypass: a child process
// whose file-size limit stops the temporary's contents half way.
TEST_F(ProfileFile, WriteStoppedHalfWayKeepsTheOldBytesAndLeavesNoTemporary) {
    const std::string old = "[Code]\nA=1\n";
    WriteFile(File("TEST.INI"), old);
    struct stat before {};
    ASSERT_EQ(::stat(File("TEST.INI").c_str(), &before), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG instead of a signal
        // The new text is 510 bytes: 7 for the header line, 2 for "A=", 500 for the value and 1
        // for the line end. It therefore crosses the 64-byte limit after some bytes have been
        // written. The limit binds the child alone, so the parent's good write below is
        // unaffected.
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool written = WriteProfileString("Code", "A", std::string(500, 'x'), "TEST.INI");
        _exit(written ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal fails here, before its exit code is looked at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the stopped write was reported as done";
    EXPECT_EQ(ReadFile(File("TEST.INI")), old);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"TEST.INI"});

    // A good write replaces the file by a new one (a rename), never rewrites it in place.
    ASSERT_TRUE(WriteProfileString("Code", "A", "2", "TEST.INI"));
    struct stat after {};
    ASSERT_EQ(::stat(File("TEST.INI").c_str(), &after), 0);
    // The old file still exists while its replacement is being created, so the two cannot share an
    // inode number. Equal numbers would mean the file was rewritten in place.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile(File("TEST.INI")), "[Code]\nA=2\n");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"TEST.INI"});
}

} // namespace
