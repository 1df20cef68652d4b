#include "support/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

namespace {

namespace fs = std::filesystem;

std::string SystemReason(int error) {
    return std::strerror(error);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Removes the named temporaries in folder whose writing process has ended.
void RemoveStaleTemporaries(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kTemporaryPrefix, 0) != 0)
            continue;
        const std::string rest = name.substr(kTemporaryPrefix.size());
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        if (pid <= 0 || end == rest.c_str() || *end != '-')
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            fs::remove(entry.path(), error);
    }
}

std::string TemporaryName(std::mt19937_64& random) {
    return std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
           std::to_string(random() % 1000000000000u);
}

// A new temporary file in folder, open for writing. Unnamed where the file system allows
// (named stays empty), else named.
int OpenTemporary(const fs::path& folder, fs::path& named, std::mt19937_64& random) {
    named.clear();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0)
        return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return -1;
    for (int attempt = 0; attempt < 16; ++attempt) {
        named = folder / TemporaryName(random);
        fd = ::open(named.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Gives the unnamed temporary a name in folder; false when the system cannot.
bool NameTemporary(int fd, const fs::path& folder, fs::path& named, std::mt19937_64& random) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        named = folder / TemporaryName(random);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

std::optional<std::string> WriteInPlace(const std::string& path, std::string_view bytes,
                                        bool truncate) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (truncate ? O_TRUNC : 0));
    if (fd < 0)
        return SystemReason(errno);
    bool ok = WriteAll(fd, bytes);
    int error = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        return SystemReason(error ? error : EIO);
    return std::nullopt;
}

std::optional<std::string> Replace(const fs::path& target, std::string_view bytes,
                                   const struct stat* existing) {
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    RemoveStaleTemporaries(folder);
    std::random_device seed;
    std::mt19937_64 random(seed());
    fs::path named;
    int fd = OpenTemporary(folder, named, random);
    if (fd < 0)
        return SystemReason(errno);
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (ok && existing)
        ok = ::fchmod(fd, existing->st_mode & 07777) == 0;
    if (ok && named.empty())
        ok = NameTemporary(fd, folder, named, random);
    int error = ok ? 0 : errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(named.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok && !named.empty())
        ::unlink(named.c_str());
    if (!ok)
        return SystemReason(error ? error : EIO);
    return std::nullopt;
}

} // namespace

std::optional<std::string> OutputRefusal(const std::string& path, const std::string& source) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return std::nullopt; // a new file
    struct stat read {};
    if (!source.empty() && ::stat(source.c_str(), &read) == 0 && read.st_dev == target.st_dev &&
        read.st_ino == target.st_ino)
        return "it is the database being read";
    if (S_ISDIR(target.st_mode))
        return "it is a directory";
    if (S_ISBLK(target.st_mode))
        return "it is a block device";
    if (S_ISSOCK(target.st_mode))
        return "it is a socket";
    return std::nullopt;
}

std::optional<std::string> WriteWholeFile(const std::string& path, std::string_view bytes,
                                          const std::string& source) {
    if (path.empty())
        return "no file name was given";
    if (auto refusal = OutputRefusal(path, source))
        return refusal;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        // The process's own descriptors (/dev/stdout, /proc/self/fd/1) are written as they
        // are, whatever they lead to.
        const bool ownDescriptor = path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
        if (!S_ISREG(existing.st_mode) || ownDescriptor)
            return WriteInPlace(path, bytes, S_ISREG(existing.st_mode));
        if (::access(path.c_str(), W_OK) != 0)
            return std::string("the file is read-only");
        // A link stays a link: the file it leads to is replaced.
        std::error_code error;
        fs::path target = fs::canonical(path, error);
        if (error)
            return error.message();
        return Replace(target, bytes, &existing);
    }
    if (errno != ENOENT)
        return SystemReason(errno);
    return Replace(fs::path(path), bytes, nullptr);
}

} // namespace support
