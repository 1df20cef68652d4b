/*
 * Asks the operating system about a file by path or by open descriptor; both ways end in one
 * conversion, so their results can be compared field by field.
 */
#include "jet/model/file_identity.h"

#include <sys/stat.h>

namespace jet {

namespace {

FileStat FromStat(const struct stat& st) {
    // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<uint64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace

std::optional<FileStat> FileStat::OfPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FromStat(st);
}

std::optional<FileStat> FileStat::OfDescriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return FromStat(st);
}

} // namespace jet
