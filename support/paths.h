// Operations on file paths of the DOS kind (drive letter with colon, "\" separators, one
// optional extension after the last dot), mapped to this platform's file system:
//
// - "/" separates directories exactly as "\" does.
// - A path that contains "/" and does not start with a drive ("C:") is a path of this
//   platform: it has no drive, and ":" is an ordinary character in it. Every other path
//   follows the DOS colon rules (drive "C:", device names such as "LPT1:").
// - FileExists asks the real file system; "\" is read as "/" there, and a path with a drive
//   or a device names no file.
//
// "Trimmed" means with leading and trailing blanks removed. No operation changes a file or
// reports failure other than through its result.
#pragma once

#include <string>
#include <string_view>

namespace support {

// The parts of a path; every field is empty unless set.
struct PathParts {
    std::string drive;     // "C:", or a whole device name such as "LPT1:"
    std::string directory; // before the last separator; the root keeps its separator ("C:\", "/")
    std::string fileName;  // trimmed base name, then "." and the extension when there is one
    std::string baseName;  // the name before its last "."
    std::string extension; // the name after its last "."
    bool valid = false;

    bool operator==(const PathParts&) const = default;
};

// Splits a path into its parts. Invalid paths: a colon that is neither a drive nor the end of
// a device name (all fields empty), and a name that is only an extension such as ".EXT" (only
// the base name may be left, and it is blank).
PathParts ParsePath(std::string_view path);
// The same, filling parts and returning whether the path is valid.
bool ParsePath(std::string_view path, PathParts& parts);

// The base name of the path, whether it is valid or not ("C:\DATA\SALES.MDB" -> "SALES").
std::string PathBaseName(std::string_view path);
// The file name when the path is valid, else empty.
std::string PathFileName(std::string_view path);

// Whether the path names an existing regular file whose name, without regard to case, is the
// path's file name. Directories, missing files and lookup failures give false.
bool FileExists(std::string_view path);

// The text to put before a file name so that it lands in the given directory, or in the
// directory of the given existing file: "" stays "", a path ending in ":", "\" or "/" stays
// as it is, an existing file gives its directory's prefix, anything else gets a separator
// ("\" for DOS-form paths, "/" otherwise).
std::string DirectoryPrefix(std::string_view path);

} // namespace support
