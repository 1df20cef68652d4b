// Turning names and values into Visual Basic source text.
#pragma once

#include "windows1252.h"

#include <charconv>
#include <string>
#include <string_view>

namespace vbgen {

// Keeps only the ASCII letters and digits of text, cut to the first 33.
std::string MakeIdentifier(std::string_view text);

// Calls piece(std::string_view) with the escaped form of each character of text inside a
// string literal, in order: the character itself, a doubled double quote, or a splice that
// closes the literal, appends the character by its code and reopens it (" & Chr$(10) & "
// for a control character, " & ChrW$(8364) & " style for one that Windows-1252 lacks, code
// unit by code unit of UTF-16). Text that is not valid UTF-8 has U+FFFD in place of each
// bad byte.
template <typename PieceFunction>
void ForEachLiteralPiece(std::string_view text, PieceFunction&& piece);

// Appends a string literal whose value at run time is exactly text.
void AppendVbStringLiteral(std::string& out, std::string_view text);
std::string VbStringLiteral(std::string_view text);

// Empty for empty text, VbStringLiteral(text) otherwise.
std::string OptionalVbLiteral(std::string_view text);

// Text that may stand in a comment: control characters become blanks, characters that
// Windows-1252 lacks become "?".
std::string VbCommentText(std::string_view text);

// The number of characters that UTF-8 text takes in the module.
std::size_t ModuleWidth(std::string_view text);

namespace detail {

// `" & <function>(<code>) & "`, written into buffer; the text is a view of it.
inline std::string_view Splice(char (&buffer)[32], std::string_view function, unsigned code) {
    char* at = buffer;
    for (char c : std::string_view("\" & "))
        *at++ = c;
    for (char c : function)
        *at++ = c;
    *at++ = '(';
    at = std::to_chars(at, buffer + sizeof buffer, code).ptr;
    for (char c : std::string_view(") & \""))
        *at++ = c;
    return {buffer, static_cast<std::size_t>(at - buffer)};
}

} // namespace detail

template <typename PieceFunction>
void ForEachLiteralPiece(std::string_view text, PieceFunction&& piece) {
    char buffer[32];
    std::size_t at = 0;
    while (at < text.size()) {
        const char byte = text[at];
        const auto unit = static_cast<unsigned char>(byte);
        if (unit >= 32 && unit < 0x80) {
            ++at;
            piece(byte == '"' ? std::string_view("\"\"") : text.substr(at - 1, 1));
            continue;
        }
        const char32_t character = NextCharacter(text, at);
        if (character < 32) {
            piece(detail::Splice(buffer, "Chr$", static_cast<unsigned>(character)));
        } else if (character >= 0x10000) {
            const char32_t offset = character - 0x10000;
            piece(detail::Splice(buffer, "ChrW$", static_cast<unsigned>(0xD800 + (offset >> 10))));
            piece(
                detail::Splice(buffer, "ChrW$", static_cast<unsigned>(0xDC00 + (offset & 0x3FF))));
        } else if (Windows1252Byte(character) < 0) {
            piece(detail::Splice(buffer, "ChrW$", static_cast<unsigned>(character)));
        } else {
            // A valid character of the code page: its own bytes.
            std::size_t start = at;
            start -= character < 0x800 ? 2 : 3;
            piece(text.substr(start, at - start));
        }
    }
}

} // namespace vbgen
