// The Windows ANSI code page 1252, in which the generated module is written, and the UTF-8
// decoding that the module's text goes through.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vbgen {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character that starts at text[at], which is advanced past it. A byte that does not
// start a well-formed sequence (a stray continuation byte, an overlong form, a surrogate,
// beyond U+10FFFF, cut short) gives kReplacementCharacter and is passed over alone.
char32_t NextCharacter(std::string_view text, std::size_t& at);

// Appends the UTF-8 form of a character.
void AppendUtf8(std::string& out, char32_t character);

// The byte of a Unicode character in Windows-1252, or -1 when the code page lacks it.
int Windows1252Byte(char32_t character);

// Appends UTF-8 text in Windows-1252; a character the code page lacks, or a byte that is
// not valid UTF-8, becomes "?".
void AppendWindows1252(std::string& out, std::string_view utf8);
std::string EncodeWindows1252(std::string_view utf8);

} // namespace vbgen
