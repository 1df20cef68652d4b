#include "jet/model/json_writer.h"

#include <nlohmann/json.hpp>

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

void AppendControl(std::string& out, unsigned char c) {
    switch (c) {
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    default: {
        static const char kDigits[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', kDigits[c >> 4], kDigits[c & 15]};
        out.append(escape, sizeof escape);
    }
    }
}

template <typename Number> void AppendNumber(std::string& out, Number value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

constexpr std::string_view kIndent = "                                                        "
                                     "                                                        ";

} // namespace

void JsonWriter::AppendEscaped(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && kByteClasses[static_cast<unsigned char>(text[run])] == kPlain)
            ++run;
        out.append(text.data() + i, run - i);
        i = run;
        if (i == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (kByteClasses[c] == kEscape) {
            AppendControl(out, c);
            ++i;
            continue;
        }
        std::size_t skip = 0;
        if (const std::size_t length = SequenceLength(text.substr(i), skip)) {
            out.append(text.data() + i, length);
            i += length;
        } else {
            out += kReplacement;
            i += skip;
        }
    }
}

void JsonWriter::NewLine(std::size_t depth) {
    out_ += '\n';
    for (std::size_t left = depth * 2; left > 0;) {
        const std::size_t n = std::min(left, kIndent.size());
        out_.append(kIndent.data(), n);
        left -= n;
    }
}

void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (filled_.empty())
        return;
    if (filled_.back())
        out_ += ',';
    filled_.back() = true;
    NewLine(filled_.size());
}

void JsonWriter::Open(char bracket) {
    BeforeValue();
    out_ += bracket;
    filled_.push_back(false);
}

void JsonWriter::Close(char bracket) {
    const bool filled = filled_.back();
    filled_.pop_back();
    if (filled)
        NewLine(filled_.size());
    out_ += bracket;
}

void JsonWriter::BeginObject() {
    Open('{');
}

void JsonWriter::EndObject() {
    Close('}');
}

void JsonWriter::BeginArray() {
    Open('[');
}

void JsonWriter::EndArray() {
    Close(']');
}

void JsonWriter::Key(std::string_view name) {
    BeforeValue();
    out_ += '"';
    AppendEscaped(out_, name);
    out_ += "\": ";
    afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
    BeforeValue();
    out_ += '"';
    AppendEscaped(out_, text);
    out_ += '"';
}

void JsonWriter::Integer(int64_t value) {
    BeforeValue();
    AppendNumber(out_, value);
}

void JsonWriter::Unsigned(uint64_t value) {
    BeforeValue();
    AppendNumber(out_, value);
}

void JsonWriter::Double(double value) {
    BeforeValue();
    if (!std::isfinite(value)) {
        out_ += "null";
        return;
    }
    // nlohmann::json's own conversion (Grisu2 and its layout: "1.0", "1e+16"), so that the
    // digits are the ones its dump prints.
    char digits[64];
    out_.append(digits, nlohmann::detail::to_chars(digits, digits + sizeof digits, value));
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
    BeforeValue();
    out_ += "null";
}

} // namespace jet
