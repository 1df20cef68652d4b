/*
 * Converts stored Jet 4 text to UTF-8 or UTF-16, and converts between those two. Jet4TextToUtf8
 * tries two quick forms for ASCII text and otherwise pulls code units from Jet4Units, joins
 * surrogate pairs and writes them with AppendUtf8, as Utf16ToUtf8 does. Bad input does not stop a
 * conversion: a lone surrogate becomes a question mark on the way to UTF-8, and a bad byte becomes
 * U+FFFD on the way to UTF-16.
 */
#include "jet/reader/unicode_text.h"

namespace jet {

namespace {

bool IsHighSurrogate(uint32_t c) {
    return c >= 0xD800 && c < 0xDC00;
}
bool IsLowSurrogate(uint32_t c) {
    return c >= 0xDC00 && c < 0xE000;
}

// Expects a code point up to 0x10FFFF that is no surrogate; the callers see to both. U+20AC comes
// out as E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code units of stored Jet 4 text one at a time, as DecodeJet4Units gives them.
class Jet4Units {
public:
    explicit Jet4Units(ByteView bytes) : p_(bytes.data()), n_(bytes.size()) {
        if (n_ >= 2 && p_[0] == 0xFF && p_[1] == 0xFE) {
            packed_ = true;
            compressed_ = true;
            i_ = 2;
        }
    }
    // False at the end.
    bool Next(uint32_t& unit) {
        if (!packed_) {
            if (i_ + 1 >= n_)
                return false;
            unit = p_[i_] | p_[i_ + 1] << 8;
            i_ += 2;
            return true;
        }
        while (i_ < n_) {
            // A zero byte where a character would start switches between one and two bytes per
            // character and yields nothing itself. FF FE 41 00 AC 20 00 42 gives 0x41, 0x20AC and
            // 0x42.
            if (p_[i_] == 0) {
                compressed_ = !compressed_;
                ++i_;
            } else if (compressed_) {
                unit = p_[i_++];
                return true;
            } else if (i_ + 1 < n_) {
                unit = p_[i_] | p_[i_ + 1] << 8;
                i_ += 2;
                return true;
            } else {
                // A single byte left over in two-byte mode is dropped.
                i_ = n_;
            }
        }
        return false;
    }

private:
    const uint8_t* p_;
    std::size_t n_;
    std::size_t i_ = 0;
    bool packed_ = false;
    bool compressed_ = false;
};

// Plain UTF-16LE that is all ASCII (most names): one byte per unit.
bool PlainAscii(ByteView bytes) {
    // Empty input counts as plain and gives an empty string. An odd last byte is not looked at,
    // and the caller's size / 2 drops it as well.
    const uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return false;
    for (std::size_t i = 0; i + 1 < n; i += 2)
        if (p[i] >= 0x80 || p[i + 1] != 0)
            return false;
    return true;
}

// The compressed form holding only ASCII without a switch to two bytes per character: the
// bytes after FF FE are the text.
bool CompressedAscii(ByteView bytes) {
    const uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    if (n < 2 || p[0] != 0xFF || p[1] != 0xFE)
        return false;
    // A zero would be a switch, and a byte from 0x80 up needs two bytes in UTF-8, so neither can
    // be copied as it stands.
    for (std::size_t i = 2; i < n; ++i)
        if (p[i] == 0 || p[i] >= 0x80)
            return false;
    return true;
}

} // namespace

std::string Jet4TextToUtf8(ByteView bytes) {
    const uint8_t* p = bytes.data();
    if (PlainAscii(bytes)) {
        std::string out(bytes.size() / 2, '\0');
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<char>(p[2 * i]);
        return out;
    }
    if (CompressedAscii(bytes))
        return std::string(reinterpret_cast<const char*>(p) + 2, bytes.size() - 2);
    std::string out;
    out.reserve(bytes.size());
    Jet4Units units(bytes);
    uint32_t c = 0;
    bool have = units.Next(c);
    while (have) {
        uint32_t next = 0;
        bool haveNext = units.Next(next);
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. If no pair forms, only c is written
        // and next becomes the new c, so D83D D83D DE00 still yields the pair after one question
        // mark.
        if (IsHighSurrogate(c) && haveNext && IsLowSurrogate(next)) {
            AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00u));
            have = units.Next(c);
            continue;
        }
        AppendUtf8(out, IsHighSurrogate(c) || IsLowSurrogate(c) ? '?' : c);
        c = next;
        have = haveNext;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            // The low half has been used up, so it is stepped over here in addition to the loop's
            // own step.
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            c = '?';
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    for (std::size_t i = 0; i < text.size();) {
        uint32_t c = byte(i);
        // Counts the continuation bytes. C0, C1, F5 and above, and stray continuation bytes get 0
        // and are replaced just below.
        int extra = c >= 0xF0 && c < 0xF5   ? 3
                    : c >= 0xE0 && c < 0xF0 ? 2
                    : c >= 0xC2 && c < 0xE0 ? 1
                                            : 0;
        if (c >= 0x80 && extra == 0) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // A sequence cut off by the end of the text is replaced byte by byte: a final E2 82 gives
        // two U+FFFD.
        if (i + extra >= text.size()) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // The shifted mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three extra bytes.
        uint32_t value = extra ? c & (0x3F >> extra) : c;
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            value = value << 6 | (byte(i + k) & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the Unicode range. Two-byte forms
        // need no length test, as C2 is the lowest lead and already gives 0x80. Only one byte is
        // skipped, so decoding resumes at the very next one.
        if (!valid || (extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000) ||
            value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        i += extra + 1;
        if (value >= 0x10000) {
            // For U+1F600 the remainder 0xF600 splits into 0x3D and 0x200, giving D83D DE00.
            value -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (value >> 10));
            out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        } else {
            out += static_cast<char16_t>(value);
        }
    }
    return out;
}

// Follows the same switching rules as Jet4Units, so a change to one must be made in both.
// Surrogates are passed on as stored, paired or not.
std::u16string DecodeJet4Units(ByteView bytes) {
    std::u16string units;
    const uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        bool compressed = true;
        for (std::size_t i = 2; i < n;) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                units += static_cast<char16_t>(p[i]);
                ++i;
            } else if (i + 1 < n) {
                units += static_cast<char16_t>(p[i] | p[i + 1] << 8);
                i += 2;
            } else {
                break;
            }
        }
        return units;
    }
    for (std::size_t i = 0; i + 1 < n; i += 2)
        units += static_cast<char16_t>(p[i] | p[i + 1] << 8);
    return units;
}

} // namespace jet
