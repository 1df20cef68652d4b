/*
 * Splits paths by their text alone and answers the questions built on that split. ParsePath has
 * ParseDrive settle the colon, then finds the last separator, then cuts the name at its last dot;
 * a bad colon or a device name ends it early. The disk is consulted only by FileExists, after
 * parsing, and through it by DirectoryPrefix. Nothing is kept between calls.
 */
#include "paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace support {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool HasDriveLetter(std::string_view path) {
    return path.size() >= 2 && path[1] == ':';
}

// A path of this platform: it has a "/" and no drive; its colons are ordinary characters.
bool IsNativeForm(std::string_view path) {
    return path.find('/') != std::string_view::npos && !HasDriveLetter(path);
}

// A path written the DOS way: a drive or a "\" and no "/".
bool IsDosForm(std::string_view path) {
    return path.find('/') == std::string_view::npos &&
           (HasDriveLetter(path) || path.find('\\') != std::string_view::npos);
}

// Folds only A to Z; any other byte has to match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::ranges::equal(a, b, {}, lower, lower);
}

// Reads the drive into parts. Returns false when the colon makes the path invalid, and sets
// `done` when the path is a device name with nothing after it.
bool ParseDrive(std::string_view path, PathParts& parts, bool& done) {
    const std::size_t colon = IsNativeForm(path) ? std::string_view::npos : path.find(':');
    if (colon == std::string_view::npos) {
        return true;
    }
    // The 1-based position of the first colon: 2 for "C:", 4 for "PRN:", 5 for "LPT1:". The last
    // two count only when the colon ends the path; "AB:C" gives 3 and is refused.
    const std::size_t p = colon + 1;
    if (p == 2) {
        parts.drive = path.substr(0, 2);
        return true;
    }
    if (p == path.size() && (p == 4 || p == 5)) {
        parts.drive = path;
        done = true;
        return true;
    }
    return false;
}

} // namespace

PathParts ParsePath(std::string_view path) {
    PathParts parts;
    bool done = false;
    if (!ParseDrive(path, parts, done)) {
        return parts;
    }
    parts.valid = true;
    if (done) {
        return parts;
    }

    // The last separator after the drive; i is its 1-based position, or the drive's length.
    const std::size_t d = Trimmed(parts.drive).size();
    std::size_t i = d;
    for (std::size_t at = path.size(); at > d; --at) {
        if (IsSeparator(path[at - 1])) {
            i = at;
            // A separator right after the drive is the root and is kept: "C:\X" has d = 2 and i =
            // 3, giving "C:\". "C:\DATA\X" has i = 8 and gives "C:\DATA".
            parts.directory = path.substr(0, i == d + 1 ? i : i - 1);
            break;
        }
    }

    const std::string_view rest = path.substr(std::min(i, path.size()));
    // A final ".." is a directory, not a name with an empty extension, so the whole path becomes
    // the directory and the name fields stay empty.
    if (Trimmed(rest) == "..") {
        parts.directory = Trimmed(path);
        return parts;
    }
    const std::size_t dot = rest.rfind('.');
    parts.baseName = rest.substr(0, dot);
    if (dot != std::string_view::npos) {
        parts.extension = rest.substr(dot + 1);
    }

    const std::string_view base = Trimmed(parts.baseName);
    const bool hasExtension = !Trimmed(parts.extension).empty();
    if (base.empty() && hasExtension) {
        parts.drive.clear();
        parts.directory.clear();
        parts.extension.clear();
        parts.valid = false;
        return parts;
    }
    parts.fileName = base;
    // A blank extension drops the dot too: "NAME." has the file name "NAME".
    if (hasExtension) {
        parts.fileName += '.';
        parts.fileName += parts.extension;
    }
    if (Trimmed(parts.fileName) == ".") {
        parts.fileName.clear();
    }
    return parts;
}

bool ParsePath(std::string_view path, PathParts& parts) {
    parts = ParsePath(path);
    return parts.valid;
}

std::string PathBaseName(std::string_view path) {
    return ParsePath(path).baseName;
}

std::string PathFileName(std::string_view path) {
    PathParts parts = ParsePath(path);
    return parts.valid ? std::move(parts.fileName) : std::string();
}

bool FileExists(std::string_view path) {
    const PathParts parts = ParsePath(path);
    if (!parts.valid || parts.fileName.empty() || !parts.drive.empty()) {
        return false;
    }
    std::string native(path);
    std::ranges::replace(native, '\\', '/');
    std::error_code error;
    // The overload with an error code turns a failed lookup into false instead of an exception.
    if (!std::filesystem::is_regular_file(native, error)) {
        return false;
    }
    const std::size_t slash = native.rfind('/');
    const std::string_view name =
        std::string_view(native).substr(slash == std::string::npos ? 0 : slash + 1);
    // The parsed name can differ from the text looked up: "REPORT." parses to "REPORT", so even an
    // existing file of that spelling gives false.
    return EqualsIgnoringCase(name, parts.fileName);
}

std::string DirectoryPrefix(std::string_view path) {
    // The blank test comes first because back() needs a non-empty path.
    if (Trimmed(path).empty() || path.back() == ':' || IsSeparator(path.back())) {
        return std::string(path);
    }
    if (FileExists(path)) {
        // The directory is shorter than the path, so the recursion ends: an existing "data/x.mdb"
        // leads to "data", which then gets its "/".
        return DirectoryPrefix(ParsePath(path).directory);
    }
    std::string prefix(path);
    prefix += IsDosForm(path) ? '\\' : '/';
    return prefix;
}

} // namespace support
