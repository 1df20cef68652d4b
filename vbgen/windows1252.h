// The Windows ANSI code page 1252, in which the generated module is written.
#pragma once

#include "support/utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vbgen {

using support::NextCharacter;

// The byte of a Unicode character in Windows-1252, or -1 when the code page lacks it.
int Windows1252Byte(char32_t character);

// Appends UTF-8 text in Windows-1252; a character the code page lacks, or a byte that is
// not valid UTF-8, becomes "?".
void AppendWindows1252(std::string& out, std::string_view utf8);
std::string EncodeWindows1252(std::string_view utf8);

} // namespace vbgen
