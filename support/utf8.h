// Decoding and encoding UTF-8, the text form used throughout the program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character that starts at text[at], which is advanced past it. A byte that does not
// start a well-formed sequence (a stray continuation byte, an overlong form, a surrogate,
// beyond U+10FFFF, cut short) gives kReplacementCharacter and is passed over alone; valid
// is then set to false.
char32_t NextCharacter(std::string_view text, std::size_t& at, bool& valid);
char32_t NextCharacter(std::string_view text, std::size_t& at);

// True when text is well-formed UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 form of a character.
void AppendUtf8(std::string& out, char32_t character);

// The UTF-16 code units of text, U+FFFD for each bad byte.
std::u16string ToUtf16(std::string_view text);

} // namespace support
