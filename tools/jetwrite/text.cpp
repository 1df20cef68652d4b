/*
 * Converts UTF-8 text to the byte forms that are stored and to a folded form for comparing names.
 * The byte forms all go through ToUtf16, so a character beyond U+FFFF becomes two code units.
 */
#include "text.h"

#include "unicode_tables.h"

#include "support/utf8.h"

#include <algorithm>

namespace jetwrite {

std::u16string ToUtf16(std::string_view utf8) {
    return support::ToUtf16(utf8);
}

Bytes Ucs2Bytes(std::string_view utf8) {
    Bytes out;
    for (char16_t c : ToUtf16(utf8)) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

std::optional<Bytes> CompressedUcs2(std::string_view utf8) {
    Bytes out{0xFF, 0xFE};
    for (char16_t c : ToUtf16(utf8)) {
        // One such character rejects the whole text, since a single byte cannot hold its high
        // half.
        if (c == 0 || c > 0xFF)
            return std::nullopt;
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

Bytes MemoTextBytes(std::string_view utf8) {
    Bytes plain = Ucs2Bytes(utf8);
    // The two-byte mark must pay for itself: "ab" takes 4 bytes either way and stays plain, "abc"
    // takes 5 instead of 6.
    if (auto compressed = CompressedUcs2(utf8); compressed && compressed->size() < plain.size())
        return *compressed;
    return plain;
}

std::string FoldCase(std::string_view utf8) {
    const CaseFolding* const begin = kCaseFoldings;
    const CaseFolding* const end = kCaseFoldings + kCaseFoldingCount;
    std::string folded;
    folded.reserve(utf8.size());
    // NextCharacter moves the position on.
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t character = support::NextCharacter(utf8, at);
        // The binary search relies on the table being sorted by character.
        const CaseFolding* found =
            std::lower_bound(begin, end, character, [](const CaseFolding& entry, char32_t c) {
                return entry.character < c;
            });
        if (found != end && found->character == character)
            folded += found->folded;
        else
            support::AppendUtf8(folded, character);
    }
    return folded;
}

bool IsValidUtf8(std::string_view utf8) {
    return support::IsValidUtf8(utf8);
}

} // namespace jetwrite
