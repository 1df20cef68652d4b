/*
 * Makes arbitrary UTF-8 text fit for generated Visual Basic source, as an identifier, a string
 * literal or a comment, and measures its width there. Literals keep the full value by escaping,
 * while identifiers and comments drop or replace what does not fit.
 */
#include "vb_text.h"

#include <algorithm>

namespace vbgen {

namespace {

bool IsAsciiAlphanumeric(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// True when every byte is printable ASCII other than the double quote: the literal is the
// text itself.
bool IsPlainLiteralText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto unit = static_cast<unsigned char>(c);
        return unit >= 32 && unit < 0x80 && c != '"';
    });
}

} // namespace

// Bytes of multibyte characters fail the ASCII test and vanish, so "Café 2" gives "Caf2". The
// result can be empty or start with a digit.
std::string MakeIdentifier(std::string_view text) {
    constexpr std::size_t kMaximumLength = 33;
    std::string identifier;
    for (char c : text) {
        if (IsAsciiAlphanumeric(c) && identifier.size() < kMaximumLength)
            identifier.push_back(c);
    }
    return identifier;
}

void AppendVbStringLiteral(std::string& out, std::string_view text) {
    out += '"';
    if (IsPlainLiteralText(text))
        out += text;
    else
        ForEachLiteralPiece(text, [&](std::string_view piece) { out += piece; });
    out += '"';
}

std::string VbStringLiteral(std::string_view text) {
    std::string literal;
    literal.reserve(text.size() + 2);
    AppendVbStringLiteral(literal, text);
    return literal;
}

std::string OptionalVbLiteral(std::string_view text) {
    return text.empty() ? std::string() : VbStringLiteral(text);
}

std::string VbCommentText(std::string_view text) {
    std::string comment;
    comment.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        const char32_t character = NextCharacter(text, at);
        // A line break must not survive, or the rest of the text would leave the comment and be
        // read as code.
        if (character < 32)
            comment += ' ';
        else if (Windows1252Byte(character) < 0)
            comment += '?';
        else
            comment.append(text.substr(start, at - start));
    }
    return comment;
}

std::size_t ModuleWidth(std::string_view text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes of "é"
    // count once.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

} // namespace vbgen
