#include "jet/model/json_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace jet {

namespace {

// What a byte of a string needs: nothing, an escape, or a look at its UTF-8 sequence.
enum ByteClass : uint8_t { kPlain, kEscape, kMultiByte };

constexpr std::array<uint8_t, 256> MakeByteClasses() {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c)
        classes[c] = c < 0x20 || c == '"' || c == '\\' ? kEscape : c >= 0x80 ? kMultiByte : kPlain;
    return classes;
}

constexpr std::array<uint8_t, 256> kByteClasses = MakeByteClasses();

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at text[0], or 0 when there is none; then skip is
// how many bytes the replacement character stands for: the lead byte alone when it cannot
// start a sequence, else the bytes before the first one that does not continue it (that
// byte is read again on its own). The valid sequences are those of Unicode's table 3-7: no
// overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t SequenceLength(std::string_view text, std::size_t& skip) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        skip = 1;
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= text.size()) {
            skip = i;
            return 0;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
            skip = i;
            return 0;
        }
    }
    return length;
}

// Writes the escape of c (a control character, '"' or '\\') at to; returns the end.
char* EscapeControl(char* to, unsigned char c) {
    char named = 0;
    switch (c) {
    case '\b':
        named = 'b';
        break;
    case '\t':
        named = 't';
        break;
    case '\n':
        named = 'n';
        break;
    case '\f':
        named = 'f';
        break;
    case '\r':
        named = 'r';
        break;
    case '"':
    case '\\':
        named = static_cast<char>(c);
        break;
    default: {
        static const char kDigits[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', kDigits[c >> 4], kDigits[c & 15]};
        std::memcpy(to, escape, sizeof escape);
        return to + sizeof escape;
    }
    }
    to[0] = '\\';
    to[1] = named;
    return to + 2;
}

// Whether none of the eight bytes of word needs a look: none is below 0x20, '"', '\\' or
// above 0x7F.
bool AllPlain(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    const auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    const uint64_t below = (word - 0x20 * kOnes) & ~word & kHighs;
    return ((word & kHighs) | below | hasZero(word ^ ('"' * kOnes)) |
            hasZero(word ^ ('\\' * kOnes))) == 0;
}

char* Escape(char* to, std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        // Plain ASCII eight bytes at a time where it can, else byte by byte.
        if (uint64_t word; end - p >= 8 && (std::memcpy(&word, p, 8), AllPlain(word))) {
            std::memcpy(to, &word, 8);
            p += 8;
            to += 8;
            continue;
        }
        const auto c = static_cast<unsigned char>(*p);
        if (kByteClasses[c] == kPlain) {
            *to++ = *p++;
            continue;
        }
        if (kByteClasses[c] == kEscape) {
            to = EscapeControl(to, c);
            ++p;
            continue;
        }
        std::size_t skip = 0;
        if (const std::size_t length =
                SequenceLength(std::string_view(p, static_cast<std::size_t>(end - p)), skip)) {
            std::memcpy(to, p, length);
            to += length;
            p += length;
        } else {
            std::memcpy(to, kReplacement.data(), kReplacement.size());
            to += kReplacement.size();
            p += skip;
        }
    }
    return to;
}

// A comma, a line break and indentation of two spaces per level, as far as it goes.
constexpr std::string_view kBreak = ",\n                                                      "
                                    "                                                        ";

} // namespace

static_assert(kBreak.size() >= JsonWriter::kShortBreak + 1);

void JsonWriter::Grow(std::size_t n) {
    const std::size_t capacity = std::max({capacity_ * 2, size_ + n, std::size_t(4096)});
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_)
        std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

char* JsonWriter::Separate(char* to) {
    if (afterKey_) {
        afterKey_ = false;
        return to;
    }
    if (filled_.empty())
        return to;
    const bool comma = filled_.back();
    filled_.back() = 1;
    const std::size_t indent = 2 * filled_.size();
    const char* from = kBreak.data() + (comma ? 0 : 1);
    const std::size_t length = (comma ? 2 : 1) + indent;
    if (length <= kShortBreak) {
        // A fixed-size copy; the room asked for covers it.
        std::memcpy(to, from, kShortBreak);
        return to + length;
    }
    if (comma)
        *to++ = ',';
    *to++ = '\n';
    return std::fill_n(to, indent, ' ');
}

void JsonWriter::Bool(bool value) {
    if (value)
        Short({'t', 'r', 'u', 'e'}, 4);
    else
        Short({'f', 'a', 'l', 's', 'e'}, 5);
}

void JsonWriter::Null() {
    Short({'n', 'u', 'l', 'l'}, 4);
}

void JsonWriter::Open(char bracket) {
    Short({bracket}, 1);
    filled_.push_back(0);
}

void JsonWriter::Close(char bracket) {
    const bool filled = filled_.back();
    filled_.pop_back();
    char* to = Room(SeparatorBound() + 1);
    if (filled) {
        // A line break and the indentation of the container's own line.
        const std::size_t length = 1 + 2 * filled_.size();
        if (length <= kShortBreak) {
            std::memcpy(to, kBreak.data() + 1, kShortBreak);
            to += length;
        } else {
            *to++ = '\n';
            to = std::fill_n(to, length - 1, ' ');
        }
    }
    *to++ = bracket;
    size_ = static_cast<std::size_t>(to - data_.get());
}

void JsonWriter::Key(std::string_view name) {
    char* to = Separate(Room(SeparatorBound() + kEscapedBytesPerByte * name.size() + 4));
    *to++ = '"';
    to = Escape(to, name);
    std::memcpy(to, "\": ", 3);
    size_ = static_cast<std::size_t>(to + 3 - data_.get());
    afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
    char* to = Separate(Room(SeparatorBound() + kEscapedBytesPerByte * text.size() + 2));
    *to++ = '"';
    to = Escape(to, text);
    *to++ = '"';
    size_ = static_cast<std::size_t>(to - data_.get());
}

char* JsonWriter::EscapeTo(char* to, std::string_view text) {
    return Escape(to, text);
}

void JsonWriter::PrefixedInteger(MemberPrefix prefix, int64_t value) {
    char* to = Prefix(prefix, 24);
    size_ = static_cast<std::size_t>(std::to_chars(to, to + 24, value).ptr - data_.get());
}

void JsonWriter::Integer(int64_t value) {
    char* to = Separate(Room(SeparatorBound() + 24));
    size_ = static_cast<std::size_t>(std::to_chars(to, to + 24, value).ptr - data_.get());
}

void JsonWriter::Unsigned(uint64_t value) {
    char* to = Separate(Room(SeparatorBound() + 24));
    size_ = static_cast<std::size_t>(std::to_chars(to, to + 24, value).ptr - data_.get());
}

void JsonWriter::Double(double value) {
    if (!std::isfinite(value)) {
        Null();
        return;
    }
    // nlohmann::json's own conversion (Grisu2 and its layout: "1.0", "1e+16"), so that the
    // digits are the ones its dump prints.
    constexpr std::size_t kDigits = 64;
    char* to = Separate(Room(SeparatorBound() + kDigits));
    size_ =
        static_cast<std::size_t>(nlohmann::detail::to_chars(to, to + kDigits, value) - data_.get());
}

} // namespace jet
