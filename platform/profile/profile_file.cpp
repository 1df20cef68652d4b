/*
 * Loads small profile files whole, answers reads from the text and writes changes back, leaving
 * the parsing and editing to profile_text.h. A name is first turned into a path, and the status of
 * the load decides what follows: a read falls back to the default unless the file was read, while
 * a write starts from an empty text when the file is absent and gives up when it is unreadable. A
 * write applies its entries in order to a copy in memory, then replaces the file once.
 */
#include "profile_file.h"

#include "profile_text.h"

#include "support/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#if __has_include(<unistd.h>)
#include <pwd.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

namespace fs = std::filesystem;

// Profile files are small; a larger file is treated as unreadable rather than loaded whole.
constexpr std::uintmax_t kMaxProfileSize = 16u * 1024u * 1024u;

// A variable set to the empty string counts as unset, so an empty CASTOREL_CONFIG_DIR or HOME
// falls through to the next choice.
std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

fs::path HomeDirectory() {
    if (auto home = Environment("HOME")) {
        return *home;
    }
#if __has_include(<unistd.h>)
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
#endif
    std::error_code error;
    return fs::current_path(error);
}

// Both separators count on every platform, so "sub\x.ini" is used as given and not placed in
// ConfigDirectory().
bool IsBareName(std::string_view fileName) {
    return fileName.find_first_of("/\\") == std::string_view::npos;
}

// Absent and Unreadable are kept apart because a write may create a missing file but must not
// replace one whose contents it could not load.
enum class ReadStatus { Absent, Read, Unreadable };

struct FileText {
    ReadStatus status = ReadStatus::Absent;
    std::string text;
};

FileText ReadWholeFile(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Tested before error, since a missing file can set error too and would then come out as
    // Unreadable.
    if (status.type() == fs::file_type::not_found) {
        return {};
    }
    if (error || status.type() != fs::file_type::regular ||
        fs::file_size(path, error) > kMaxProfileSize || error) {
        return {ReadStatus::Unreadable, {}};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return {ReadStatus::Unreadable, {}};
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return {ReadStatus::Unreadable, {}};
    }
    return {ReadStatus::Read, std::move(text)};
}

// Replaces target's contents with text at once, keeping its permissions.
bool ReplaceFile(const fs::path& target, const std::string& text) {
    return !support::WriteWholeFile(target.string(), text);
}

// The file a write goes to: the target of a symbolic link, so that the link stays.
fs::path WriteTarget(const fs::path& path) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        fs::path resolved = fs::weakly_canonical(path, error);
        if (!error) {
            return resolved;
        }
    }
    return path;
}

} // namespace

fs::path ConfigDirectory() {
    if (auto overridden = Environment("CASTOREL_CONFIG_DIR")) {
        return *overridden;
    }
    if (auto xdg = Environment("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        return fs::path(*xdg) / "castorel-wizard";
    }
    return HomeDirectory() / ".config" / "castorel-wizard";
}

fs::path ProfilePath(std::string_view fileName) {
    if (IsBareName(fileName)) {
        return ConfigDirectory() / fs::path(fileName);
    }
    return fs::path(fileName);
}

ProfileSnapshot::ProfileSnapshot(std::string_view fileName) {
    FileText file = ReadWholeFile(ProfilePath(fileName));
    if (file.status == ReadStatus::Read) {
        text_ = std::move(file.text);
    }
}

std::size_t ProfileSnapshot::ReadString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue,
                                        std::span<char> buffer) const {
    if (buffer.empty()) {
        return 0;
    }
    std::optional<std::string> value;
    if (text_) {
        value = FindProfileValue(*text_, section, key);
    }
    // The view may point into value, which therefore has to outlive the copy. A key stored with an
    // empty value yields "" and not the default.
    const std::string_view result = value ? std::string_view(*value) : defaultValue;
    // The subtraction relies on the empty check above. The cut counts bytes, so "Table" in a
    // buffer of 4 gives "Tab" and returns 3, and a UTF-8 character can be split.
    const std::size_t count = std::min(result.size(), buffer.size() - 1);
    std::copy_n(result.data(), count, buffer.data());
    buffer[count] = '\0';
    return count;
}

std::size_t ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, std::span<char> buffer,
                              std::string_view fileName) {
    if (buffer.empty()) {
        return 0;
    }
    return ProfileSnapshot(fileName).ReadString(section, key, defaultValue, buffer);
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view fileName) {
    const ProfileEntry entry{section, key, value};
    return WriteProfileStrings(std::span<const ProfileEntry>(&entry, 1), fileName);
}

bool WriteProfileStrings(std::span<const ProfileEntry> entries, std::string_view fileName) {
    const fs::path path = WriteTarget(ProfilePath(fileName));
    const FileText file = ReadWholeFile(path);
    if (file.status == ReadStatus::Unreadable) {
        return false;
    }
    bool all = true;
    bool applied = false;
    std::string text = file.text;
    for (const ProfileEntry& entry : entries) {
        // Each entry is applied to the text left by the ones before, so a section added for the
        // first entry is found again for the second.
        if (auto updated = UpdateProfileText(text, entry.section, entry.key, entry.value)) {
            text = std::move(*updated);
            applied = true;
        } else {
            all = false;
        }
    }
    // The file is left alone when no entry was accepted or the text came out identical; the result
    // still tells whether an entry was rejected.
    if (!applied || (file.status == ReadStatus::Read && text == file.text)) {
        return all;
    }
    std::error_code error;
    if (IsBareName(fileName)) {
        fs::create_directories(path.parent_path(), error);
    }
    // ReplaceFile stands first so that the accepted entries are stored even when another one was
    // rejected.
    return ReplaceFile(path, text) && all;
}

} // namespace platform
