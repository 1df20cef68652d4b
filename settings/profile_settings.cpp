/*
 * Converts between typed setting values and the strings of a profile file. On a read, the kind of
 * the default value picks the reader, and the boolean and integer readers interpret what ReadText
 * returns after it has limited the length. On a write, ToText produces the string to store. The
 * functions that take a file name build on those that take a snapshot or a value.
 */
#include "profile_settings.h"

#include "platform/profile/profile_file.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace settings {

namespace {

// Text values come back with at most this many characters.
constexpr std::size_t kMaximumCharacters = 255;
// Room for that many characters of up to four UTF-8 bytes each, and the terminator.
constexpr std::size_t kReadBufferSize = kMaximumCharacters * 4 + 1;

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Lowercase(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return result;
}

// Drops a UTF-8 sequence that the length limit cut short at the end of text.
void DropCutCharacter(std::string& text) {
    // The loop steps back over continuation bytes until lead - 1 is the index of the last
    // character's first byte. If the text ends in E2 82, that byte is E2, which announces 3 bytes;
    // 2 are there, so both are erased. A complete character is kept.
    std::size_t lead = text.size();
    while (lead > 0 && text.size() - lead < 4 &&
           (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead == 0) {
        return;
    }
    const auto byte = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (text.size() - (lead - 1) < length) {
        text.erase(lead - 1);
    }
}

std::string ReadText(std::string_view section, std::string_view key, std::string_view defaultText,
                     const platform::ProfileSnapshot& file) {
    std::array<char, kReadBufferSize> buffer{};
    const std::size_t count = file.ReadString(section, key, defaultText, buffer);
    std::string text(buffer.data(), count);
    // A value that stops short of the 1020 usable bytes was not cut by the buffer, so its end is
    // left alone.
    if (count == kReadBufferSize - 1) {
        DropCutCharacter(text);
    }
    // Cut after the 255th character: at the lead byte of the 256th.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes are not counted, so the limit applies to characters and the cut falls
        // between two of them.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 &&
            ++characters > kMaximumCharacters) {
            text.erase(i);
            break;
        }
    }
    return text;
}

bool ReadBoolean(std::string_view section, std::string_view key, bool defaultValue,
                 const platform::ProfileSnapshot& file) {
    // The empty default makes an absent key and an empty value look alike, and both give
    // defaultValue. Other text than "0" or "false" is true, so a check box stored as "-1" reads as
    // true.
    const std::string stored = Lowercase(Trimmed(ReadText(section, key, {}, file)));
    if (stored.empty()) {
        return defaultValue;
    }
    return stored != "0" && stored != "false";
}

std::int16_t ReadInteger(std::string_view section, std::string_view key, std::int16_t defaultValue,
                         const platform::ProfileSnapshot& file) {
    const std::string stored(Trimmed(ReadText(section, key, {}, file)));
    std::int16_t value = 0;
    const char* end = stored.data() + stored.size();
    // The whole text must be a decimal number that fits 16 bits: "-1" is accepted, while "12x"
    // stops before the end and "40000" is out of range, so both give the default.
    const auto [stop, error] = std::from_chars(stored.data(), end, value);
    return (stored.empty() || error != std::errc() || stop != end) ? defaultValue : value;
}

} // namespace

std::string ProfileValue::ToText() const {
    switch (kind()) {
    case Kind::Boolean:
        // ReadBoolean lowercases the stored text, so this spelling reads back as the same value.
        return AsBoolean() ? "True" : "False";
    case Kind::Integer:
        return std::to_string(AsInteger());
    case Kind::Text:
        break;
    }
    return AsText();
}

ProfileValue ReadProfileValue(std::string_view section, std::string_view key,
                              const ProfileValue& defaultValue,
                              const platform::ProfileSnapshot& file) {
    switch (defaultValue.kind()) {
    case ProfileValue::Kind::Boolean:
        return ReadBoolean(section, key, defaultValue.AsBoolean(), file);
    case ProfileValue::Kind::Integer:
        return ReadInteger(section, key, defaultValue.AsInteger(), file);
    case ProfileValue::Kind::Text:
        break;
    }
    const std::string& text = defaultValue.AsText();
    // A text default equal to one of the two markers asks for a boolean, so the result is then of
    // kind Boolean although the default is Text. Callers such as the settings store rely on this
    // when they call AsBoolean.
    if (text == kBooleanTrue || text == kBooleanFalse) {
        return ReadBoolean(section, key, text == kBooleanTrue, file);
    }
    return ReadText(section, key, text, file);
}

ProfileValue ReadProfileValue(std::string_view section, std::string_view key,
                              const ProfileValue& defaultValue, std::string_view fileName) {
    // Each call takes its own snapshot, so values that must come from one state of the file need
    // the overload above with a shared one.
    return ReadProfileValue(section, key, defaultValue, platform::ProfileSnapshot(fileName));
}

bool WriteProfileValue(std::string_view section, std::string_view key, const ProfileValue& value,
                       std::string_view fileName) {
    return platform::WriteProfileString(section, key, value.ToText(), fileName);
}

ProfileValue ReadSetting(std::string_view section, std::string_view key,
                         const ProfileValue& defaultValue) {
    return ReadProfileValue(section, key, defaultValue, kSettingsFileName);
}

bool WriteSetting(std::string_view section, std::string_view key, const ProfileValue& value) {
    return WriteProfileValue(section, key, value, kSettingsFileName);
}

} // namespace settings
