// The Windows ANSI code page 1252, in which the generated module is written.
#pragma once

#include <string>
#include <string_view>

namespace vbgen {

// The byte of a Unicode character in Windows-1252, or -1 when the code page lacks it.
int Windows1252Byte(char32_t character);

// Converts UTF-8 text to Windows-1252; a character the code page lacks, or a byte that is
// not valid UTF-8, becomes "?".
std::string EncodeWindows1252(std::string_view utf8);

} // namespace vbgen
