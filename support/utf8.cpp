/*
 * Converts between UTF-8, code points and UTF-16. The three-argument NextCharacter does all the
 * decoding; the validity check and ToUtf16 step through a text with it, sharing its rule that a
 * bad sequence costs one byte. AppendUtf8 goes the other way.
 */
#include "utf8.h"

namespace support {

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

// Needs at < text.size(), since the lead byte is read unchecked. The position moves past that byte
// at once, so each call makes progress. valid is never set to true here; the caller does that
// beforehand.
char32_t NextCharacter(std::string_view text, std::size_t& at, bool& valid) {
    // Plain char may be signed, which would make bytes from 0x80 up compare as negative.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at++);
    if (lead < 0x80)
        return lead;
    std::size_t continuations = 0;
    char32_t character = 0;
    char32_t smallest = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead < 0xE0) {
        continuations = 1;
        character = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        continuations = 2;
        character = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        continuations = 3;
        character = lead & 0x07;
        smallest = 0x10000;
    } else {
        valid = false;
        return kReplacementCharacter;
    }
    bool wellFormed = text.size() - at >= continuations;
    // wellFormed is tested before each read, so a sequence cut short is never read past the end.
    for (std::size_t i = 0; wellFormed && i < continuations; ++i) {
        wellFormed = IsContinuation(byte(at + i));
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        character = (character << 6) | (byte(at + i) & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, and is overlong; F4 90 80 80 gives 0x110000, beyond the
    // last character.
    if (!wellFormed || character < smallest || (character >= 0xD800 && character <= 0xDFFF) ||
        character > 0x10FFFF) {
        valid = false;
        return kReplacementCharacter;
    }
    at += continuations;
    return character;
}

char32_t NextCharacter(std::string_view text, std::size_t& at) {
    bool valid = true;
    return NextCharacter(text, at, valid);
}

bool IsValidUtf8(std::string_view text) {
    bool valid = true;
    // The flag decides, not the returned character: a correctly encoded U+FFFD is valid text.
    for (std::size_t at = 0; valid && at < text.size();)
        NextCharacter(text, at, valid);
    return valid;
}

// The value is not checked: a surrogate would be written as three bytes that NextCharacter
// rejects.
void AppendUtf8(std::string& out, char32_t character) {
    if (character < 0x80) {
        out.push_back(static_cast<char>(character));
    } else if (character < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (character >> 6)));
        out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else if (character < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (character >> 12)));
        out.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (character >> 18)));
        out.push_back(static_cast<char>(0x80 | ((character >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    }
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string units;
    // Enough for any input: no byte yields more than one unit, and four-byte sequences yield two.
    units.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char32_t character = NextCharacter(text, at);
        if (character < 0x10000) {
            units.push_back(static_cast<char16_t>(character));
        } else {
            // U+1F600 less 0x10000 is 0xF600; its upper bits give 0xD83D and its low ten 0xDE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((character - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((character - 0x10000) & 0x3FF)));
        }
    }
    return units;
}

} // namespace support
