// Turning names and values into Visual Basic source text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vbgen {

// Keeps only the ASCII letters and digits of text, cut to the first 33.
std::string MakeIdentifier(std::string_view text);

// The escaped form of each character of text inside a string literal: the character
// itself, a doubled double quote, or a splice that closes the literal, appends the
// character by its code and reopens it (" & Chr$(10) & " for a control character,
// " & ChrW$(8364) & " style for one that Windows-1252 lacks, code unit by code unit).
// Text that is not valid UTF-8 has U+FFFD in place of each bad sequence.
std::vector<std::string> LiteralPieces(std::string_view text);

// A string literal whose value at run time is exactly text.
std::string VbStringLiteral(std::string_view text);

// Empty for empty text, VbStringLiteral(text) otherwise.
std::string OptionalVbLiteral(std::string_view text);

// Text that may stand in a comment: control characters become blanks, characters that
// Windows-1252 lacks become "?".
std::string VbCommentText(std::string_view text);

// The number of characters that UTF-8 text takes in the module.
std::size_t ModuleWidth(std::string_view text);

} // namespace vbgen
