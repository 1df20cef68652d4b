/*
 * Cuts pieces off the front of a caller's string and replaces text. Each cutting function only
 * looks for its delimiter; CutAt or, when there is none, TakeAll then splits the string in place.
 */
#include "text.h"

#include <utility>

namespace support {

namespace {

// Splits text at [at, at + length): returns the part before, keeps the part after.
std::string CutAt(std::string& text, std::size_t at, std::size_t length) {
    std::string piece = text.substr(0, at);
    text.erase(0, at + length);
    return piece;
}

std::string TakeAll(std::string& text) {
    std::string piece = std::move(text);
    // A moved-from string has unspecified content; clearing it is what lets a caller's loop see an
    // empty rest.
    text.clear();
    return piece;
}

// 1-based position of the first occurrence of c, 0 when absent.
std::size_t PositionOf(const std::string& text, char c) {
    const std::size_t at = text.find(c);
    return at == std::string::npos ? 0 : at + 1;
}

} // namespace

std::string ReplaceAll(std::string text, std::string_view search, std::string_view replacement) {
    // An empty search matches at every position, so the loop below would never end.
    if (search.empty()) {
        return text;
    }
    std::size_t at = text.find(search);
    while (at != std::string::npos) {
        text.replace(at, search.size(), replacement);
        at = text.find(search, at + replacement.size());
    }
    return text;
}

std::string NextLine(std::string& text) {
    const std::size_t at = text.find("\r\n");
    return at == std::string::npos ? TakeAll(text) : CutAt(text, at, 2);
}

std::string NextToken(std::string& text, std::string_view separator) {
    const std::size_t at = separator.empty() ? std::string::npos : text.find(separator);
    return at == std::string::npos ? TakeAll(text) : CutAt(text, at, separator.size());
}

std::string NextWord(std::string& text) {
    // For "a-b c" the positions are 0, 4 and 2, so p is 2: the word is "a-" and "b c" remains.
    const std::size_t p = FirstPosition(
        FirstPosition(PositionOf(text, '\n'), PositionOf(text, ' ')), PositionOf(text, '-'));
    return p == 0 ? TakeAll(text) : CutAt(text, p, 0);
}

std::size_t FirstPosition(std::size_t a, std::size_t b) {
    // 0 sorts below real positions, so the smaller value is checked for it.
    if (a > b) {
        return b == 0 ? a : b;
    }
    return a == 0 ? b : a;
}

} // namespace support
