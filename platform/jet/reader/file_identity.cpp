#include "jet/reader/file_identity.h"

#include <glib.h>
#include <sys/stat.h>

namespace jet {

namespace {

FileStat FromStat(const struct stat& st) {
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

std::string Sha256Hex(const uint8_t* data, std::size_t length) {
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, data, length);
    std::string text(hex);
    g_free(hex);
    return text;
}

} // namespace jet
