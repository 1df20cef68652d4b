/*
 * Sends bytes to a borrowed descriptor, to an existing device or pipe in place, or to a temporary
 * that takes the target's name by rename. Write gathers small pieces in a buffer, Finish flushes
 * and syncs, Ready names and closes the temporary, and Commit renames it; each step runs the ones
 * before it. A head whose content is known late can be reserved before the body and filled in
 * afterwards. The first failure stays in problem_, which turns later writes into no-ops and is
 * what the closing calls return. Until the rename succeeds, a regular target keeps its old
 * content.
 */
#include "support/output_file.h"
#include "support/output_stream.h"

#include <algorithm>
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

// Loops because write may take fewer bytes than asked, and retries when a signal interrupts it. A
// result of 0 counts as failure and may leave errno without a reason, which Fail turns into EIO.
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
        // For ".castorel-tmp-4711-83" the rest is "4711-83": strtol stops at the dash and gives
        // 4711. Names without a number or the dash are left alone, and so is a pid of 0 or less,
        // which kill would take as a process group.
        const std::string rest = name.substr(kTemporaryPrefix.size());
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        if (pid <= 0 || end == rest.c_str() || *end != '-')
            continue;
        // Signal 0 delivers nothing and just tests whether the process exists. Another error, such
        // as EPERM for another user's process, means it is still there, so its file stays.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            fs::remove(entry.path(), error);
    }
}

// The process id must come first and be followed by a dash, since RemoveStaleTemporaries reads it
// back from the name.
std::string TemporaryName(std::mt19937_64& random) {
    return std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
           std::to_string(random() % 1000000000000u);
}

// A new temporary file in folder, open for writing and reading back. Unnamed where the file system
// allows (named stays empty), else named.
int OpenTemporary(const fs::path& folder, fs::path& named, std::mt19937_64& random) {
    named.clear();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0)
        return fd;
    // These errors are taken to mean that unnamed files are not supported here, and a named one is
    // tried. With others, such as EACCES or ENOSPC, the caller reports errno.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return -1;
    for (int attempt = 0; attempt < 16; ++attempt) {
        named = folder / TemporaryName(random);
        // O_EXCL makes a taken name fail with EEXIST, so an existing file is never opened; just
        // that error leads to another random name.
        fd = ::open(named.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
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
        // Following the /proc link gives the open file itself a name. linkat does not replace an
        // existing name, so the file gets a temporary name here and Commit renames it over the
        // target.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

std::optional<std::string> OutputRefusal(const std::string& path, const std::string& source) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return std::nullopt; // a new file
    struct stat read {};
    // Device and inode together identify a file, so another spelling of the path, a symbolic link
    // or a hard link to the source is recognised too.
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

// The buffer is written out once it holds this much.
constexpr std::size_t kFlushBytes = std::size_t(1) << 18;

std::unique_ptr<OutputStream> OutputStream::ToDescriptor(int fd) {
    std::unique_ptr<OutputStream> stream(new OutputStream);
    stream->mode_ = Mode::Descriptor;
    stream->fd_ = fd;
    return stream;
}

// Always returns a stream, even when the path is refused or cannot be opened; the reason then
// waits in problem_ for Finish, Ready or Commit to return it.
std::unique_ptr<OutputStream> OutputStream::ToFile(const std::string& path,
                                                   const std::string& source) {
    std::unique_ptr<OutputStream> stream(new OutputStream);
    OutputStream& out = *stream;
    if (path.empty()) {
        out.problem_ = "no file name was given";
        return stream;
    }
    if (auto refusal = OutputRefusal(path, source)) {
        out.problem_ = *refusal;
        return stream;
    }
    struct stat existing {};
    fs::path target(path);
    if (::stat(path.c_str(), &existing) == 0) {
        // The process's own descriptors (/dev/stdout, /proc/self/fd/1) are written as they
        // are, whatever they lead to.
        const bool ownDescriptor = path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
        if (!S_ISREG(existing.st_mode) || ownDescriptor) {
            out.mode_ = Mode::InPlace;
            // O_NOCTTY keeps a terminal opened here from becoming the controlling one. Truncation
            // applies to regular files, which get here through a /dev/ or /proc/ path.
            out.fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC |
                                               (S_ISREG(existing.st_mode) ? O_TRUNC : 0));
            if (out.fd_ < 0)
                out.Fail(errno);
            return stream;
        }
        // The rename needs write permission on the folder, not on the file, so without this check
        // a read-only file would be replaced.
        if (::access(path.c_str(), W_OK) != 0) {
            out.problem_ = "the file is read-only";
            return stream;
        }
        // A link stays a link: the file it leads to is replaced.
        std::error_code error;
        target = fs::canonical(path, error);
        if (error) {
            out.problem_ = error.message();
            return stream;
        }
        out.existing_ = existing;
    } else if (errno != ENOENT) {
        out.Fail(errno);
        return stream;
    }
    out.mode_ = Mode::Replace;
    out.target_ = target.string();
    // The temporary lives beside the target because rename cannot cross file systems. A bare name
    // such as "out.sql" has no parent path and uses the current folder.
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    RemoveStaleTemporaries(folder);
    std::random_device seed;
    std::mt19937_64 random(seed());
    fs::path named;
    out.fd_ = OpenTemporary(folder, named, random);
    out.named_ = named.string();
    if (out.fd_ < 0)
        out.Fail(errno);
    return stream;
}

OutputStream::~OutputStream() {
    if (!committed_)
        Abandon();
}

// Keeps the first problem, since later ones are usually its consequences.
void OutputStream::Fail(int error) {
    if (!problem_)
        problem_ = SystemReason(error ? error : EIO);
}

void OutputStream::Write(std::string_view bytes) {
    if (problem_ || finished_ || committed_)
        return;
    // Output that cannot be written out of order waits whole for its head.
    if (headPending_ && mode_ != Mode::Replace) {
        buffer_.append(bytes);
        return;
    }
    // The limit is 262144 bytes. With 200000 buffered, a piece of 100000 causes a flush and is
    // then buffered itself; a piece of 300000 is written directly after the flush, which keeps the
    // order.
    if (buffer_.size() + bytes.size() < kFlushBytes) {
        buffer_.append(bytes);
        return;
    }
    Flush();
    if (bytes.size() >= kFlushBytes)
        WriteOut(bytes); // large pieces go out as they are, without a copy
    else
        buffer_.append(bytes);
}

void OutputStream::WriteOut(std::string_view bytes) {
    if (problem_)
        return;
    if (!WriteAll(fd_, bytes))
        Fail(errno);
    else
        written_ += bytes.size();
}

void OutputStream::Flush() {
    if (problem_ || buffer_.empty() || (headPending_ && mode_ != Mode::Replace))
        return;
    WriteOut(buffer_);
    buffer_.clear();
}

// Has to come before any output; once something is buffered or written it does nothing, and
// WriteHead then does nothing either. A temporary gets a gap of the given size at its start, while
// the other modes ignore the size and hold the body in memory.
void OutputStream::ReserveHead(std::size_t bytes) {
    if (problem_ || written_ > 0 || !buffer_.empty())
        return;
    headPending_ = true;
    if (mode_ != Mode::Replace)
        return;
    head_ = bytes;
    if (::lseek(fd_, static_cast<off_t>(bytes), SEEK_SET) < 0)
        Fail(errno);
}

namespace {

// Moves the size bytes at from to to, in one file, in pieces; overlapping ranges are fine.
bool MoveBytes(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t size) {
    constexpr std::uint64_t kPiece = std::uint64_t(1) << 20;
    std::string piece;
    std::uint64_t done = 0;
    while (done < size) {
        const std::uint64_t length = std::min(kPiece, size - done);
        // Forward when moving down, from the end when moving up: no byte is overwritten
        // before it is read.
        const std::uint64_t at = to < from ? done : size - done - length;
        piece.resize(length);
        // A short read or write counts as failure, as the piece would be moved incompletely.
        if (::pread(fd, piece.data(), length, static_cast<off_t>(from + at)) !=
                static_cast<ssize_t>(length) ||
            ::pwrite(fd, piece.data(), length, static_cast<off_t>(to + at)) !=
                static_cast<ssize_t>(length))
            return false;
        done += length;
    }
    return true;
}

} // namespace

void OutputStream::WriteHead(std::string_view head) {
    if (problem_ || committed_ || !headPending_)
        return;
    headPending_ = false;
    if (mode_ != Mode::Replace) {
        buffer_.insert(0, head);
        // An earlier Finish could not flush while the head was missing, so the held output goes
        // out now.
        if (finished_) {
            finished_ = false;
            Flush();
        }
        return;
    }
    Flush();
    if (problem_)
        return;
    // The reserved size may be wrong in either direction. With 100 reserved, 1000 body bytes and a
    // head of 80, the body moves from offset 100 to 80 and the file is cut to 1080; a head of 120
    // moves it up to 120 and the file grows by itself.
    if (head.size() != head_) {
        if (!MoveBytes(fd_, head_, head.size(), written_) ||
            (head.size() < head_ &&
             ::ftruncate(fd_, static_cast<off_t>(head.size() + written_)) != 0)) {
            Fail(errno);
            return;
        }
    }
    if (::pwrite(fd_, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) {
        Fail(errno);
        return;
    }
    // Synced again; only the data when the rest was synced in place and kept its size.
    dataOnly_ = finished_ && head.size() == head_;
    head_ = head.size();
    // Lets Finish run again, so that the head is synced before the rename as well.
    finished_ = false;
}

// Closes what this stream opened and removes its temporary.
void OutputStream::Abandon() {
    // A descriptor passed to ToDescriptor still belongs to the caller and stays open. Closing an
    // unnamed temporary is enough to make it vanish.
    if (mode_ != Mode::Descriptor && fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!named_.empty())
        ::unlink(named_.c_str());
    named_.clear();
}

// May run before WriteHead, so that the long body is synced early and the second sync has little
// left to do. Repeated calls return the stored result.
std::optional<std::string> OutputStream::Finish() {
    if (finished_ || committed_)
        return problem_;
    finished_ = true;
    Flush();
    if (!problem_ && mode_ == Mode::Replace) {
        bool ok = (dataOnly_ ? ::fdatasync(fd_) : ::fsync(fd_)) == 0;
        // The mask keeps the permission bits and drops the file type: 0100644 becomes 0644. A new
        // file keeps the mode it was created with.
        if (ok && existing_ && !dataOnly_)
            ok = ::fchmod(fd_, existing_->st_mode & 07777) == 0;
        if (!ok)
            Fail(errno);
    }
    return problem_;
}

std::optional<std::string> OutputStream::Ready() {
    // Without this, a file with an unfilled gap at its start could take the target's name.
    if (headPending_ && !problem_)
        problem_ = "its first lines were never written";
    if (Finish() || ready_ || committed_)
        return problem_;
    ready_ = true;
    if (mode_ == Mode::Replace) {
        bool ok = true;
        if (named_.empty()) {
            std::random_device seed;
            std::mt19937_64 random(seed());
            fs::path folder = fs::path(target_).parent_path();
            fs::path named;
            ok = NameTemporary(fd_, folder.empty() ? fs::path(".") : folder, named, random);
            named_ = named.string();
        }
        // Saved before close, which may overwrite errno. The close runs even when naming failed,
        // so the descriptor is not leaked.
        const int error = ok ? 0 : errno;
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
        if (!ok)
            Fail(error ? error : errno);
    } else if (mode_ == Mode::InPlace) {
        const bool ok = ::close(fd_) == 0;
        fd_ = -1;
        if (!ok)
            Fail(errno);
    }
    if (problem_)
        Abandon();
    return problem_;
}

std::optional<std::string> OutputStream::Commit() {
    if (committed_)
        return problem_;
    Ready();
    if (!problem_ && mode_ == Mode::Replace) {
        // Both names are in one folder, so the rename swaps the content in one step: readers see
        // the old file or the whole new one. Clearing the name leaves Abandon nothing to unlink.
        if (::rename(named_.c_str(), target_.c_str()) == 0)
            named_.clear();
        else
            Fail(errno);
    }
    if (problem_)
        Abandon();
    // Set after a failure too, so a second Commit returns the same result without trying again.
    committed_ = true;
    return problem_;
}

std::optional<std::string> WriteWholeFile(const std::string& path, std::string_view bytes,
                                          const std::string& source) {
    std::unique_ptr<OutputStream> out = OutputStream::ToFile(path, source);
    // Needs no check of its own: a stream that failed to open ignores the bytes, and Commit
    // returns the reason.
    out->Write(bytes);
    return out->Commit();
}

} // namespace support
