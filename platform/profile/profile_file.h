// The platform's profile functions: read and write one string of a profile ("INI") file.
//
// A file name without a directory lives in the configuration directory; a name with a
// directory is used as it is. The text rules are those of profile_text.h.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The directory that plays the part of the Windows directory: $CASTOREL_CONFIG_DIR when set,
// else $XDG_CONFIG_HOME/castorel-wizard (when that is an absolute path), else
// ~/.config/castorel-wizard.
std::filesystem::path ConfigDirectory();

// Where a profile file of that name lives: in ConfigDirectory() for a bare name, the name
// itself when it has a directory part.
std::filesystem::path ProfilePath(std::string_view fileName);

// Copies the value of key in section, or defaultValue when the key, its section or the file is
// absent or the file cannot be read, into buffer: at most buffer.size() - 1 bytes followed by
// a NUL. Returns the number of bytes copied before the NUL (0 for an empty buffer).
std::size_t ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, std::span<char> buffer,
                              std::string_view fileName);

// Stores value under key in section, creating the file (and the configuration directory),
// the section and the key as needed. The file is replaced as a whole through a temporary file
// in the same folder, so a failure leaves the old file as it was. Returns whether the value
// was stored; a file that exists but cannot be read is never overwritten.
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        std::string_view fileName);

// A profile file read once: several reads from it see one state of the file, as a batch
// written by WriteProfileStrings is all old or all new, and the file is opened only once.
class ProfileSnapshot {
public:
    explicit ProfileSnapshot(std::string_view fileName);

    // As ReadProfileString, from the state of the file when the snapshot was taken.
    std::size_t ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue, std::span<char> buffer) const;

private:
    std::optional<std::string> text_; // absent when the file is missing or unreadable
};

struct ProfileEntry {
    std::string_view section;
    std::string_view key;
    std::string_view value;
};

// Stores several values in one rewrite of the file, in order, as WriteProfileString stores
// one: a failure on the way leaves all the old values, never some of each. An entry that
// cannot be stored is left out and makes the result false.
bool WriteProfileStrings(std::span<const ProfileEntry> entries, std::string_view fileName);

} // namespace platform
