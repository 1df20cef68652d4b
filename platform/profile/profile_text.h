// The text rules of Windows-style profile files, without any file access.
//
// A file is lines of "[Section]" headers and "Key=Value" entries. Section and key names match
// without regard to letter case (ASCII), and blanks (spaces, tabs, a lone CR) around a section
// name, a key or a value are not part of it. Lines end in LF or CR LF; a UTF-8 byte-order mark at
// the start is ignored. Lines starting with ";" are comments. A line starting with "[" but without
// "]" ends the section before it and starts one that no name matches. Lines that are neither a
// header nor an entry (no "=", an empty key), and entries before the first header, are never
// read and are kept as they are by an update. When a section or key appears twice, the first
// one counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of key in section, or nothing when the section or key is absent.
std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key);

// The text with key in section set to value: the value of an existing entry is replaced in
// place, a new entry goes after the last entry of its section, and a missing section is added
// at the end of the text (after a blank line when the text is not empty). Every other byte is
// kept. New lines use the text's line end (CR LF when its first line ends so, else LF).
//
// Line breaks in the section, key or value are replaced by a blank, so that one setting can
// never write another; surrounding blanks of the section and key are dropped. Returns nothing
// when the entry could not be read back: an empty section or key, a key containing "=", or a
// key starting with "[" or ";".
std::optional<std::string> UpdateProfileText(std::string_view text, std::string_view section,
                                             std::string_view key, std::string_view value);

} // namespace platform
