// Typed access to profile files: a read whose default decides how the stored text is read,
// and a write that stores any value as text. ReadSetting / WriteSetting work on ORVEX.INI in
// the configuration directory.
#pragma once

#include "platform/profile/profile_file.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace settings {

// The settings file of the program, given without a directory.
inline constexpr std::string_view kSettingsFileName = "ORVEX.INI";

// Default texts that ask for a Boolean read instead of a text.
inline constexpr std::string_view kBooleanTrue = "BOOLEAN_TRUE";
inline constexpr std::string_view kBooleanFalse = "BOOLEAN_FALSE";

// Exactly one of a Boolean, a 16-bit signed integer or a text.
class ProfileValue {
public:
    enum class Kind { Boolean, Integer, Text };

    ProfileValue(bool value) : value_(value) {}
    ProfileValue(std::int16_t value) : value_(value) {}
    ProfileValue(std::string value) : value_(std::move(value)) {}
    ProfileValue(std::string_view value) : value_(std::string(value)) {}
    ProfileValue(const char* value) : value_(std::string(value)) {}
    // Other integer types would silently pick bool or narrow; say std::int16_t{...} instead.
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, std::int16_t>) ProfileValue(T)
    = delete;

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool IsBoolean() const { return kind() == Kind::Boolean; }
    bool IsInteger() const { return kind() == Kind::Integer; }
    bool IsText() const { return kind() == Kind::Text; }

    // The held value; asking for another kind than the one held throws std::bad_variant_access.
    bool AsBoolean() const { return std::get<bool>(value_); }
    std::int16_t AsInteger() const { return std::get<std::int16_t>(value_); }
    const std::string& AsText() const { return std::get<std::string>(value_); }

    // The stored text: "True" / "False", decimal digits with a leading "-" when negative, or
    // the text unchanged.
    std::string ToText() const;

    bool operator==(const ProfileValue&) const = default;

private:
    std::variant<bool, std::int16_t, std::string> value_;
};

// Reads key in section of the profile file, the default deciding how:
// - the text "BOOLEAN_TRUE" or "BOOLEAN_FALSE", or a Boolean: a Boolean. An absent or empty
//   value gives the default; "0" or "false" (any case, blanks around ignored) give false;
//   anything else gives true.
// - an integer: the stored decimal number when it is one and fits 16 bits, else the default.
// - any other text: the stored text, or the default text when the key is absent; at most 255
//   bytes, cut back to the last whole UTF-8 character when longer.
// A missing or unreadable file counts as absent keys.
ProfileValue ReadProfileValue(std::string_view section, std::string_view key,
                              const ProfileValue& defaultValue, std::string_view fileName);

// ReadProfileValue from a file read once, for several values from one state of the file.
ProfileValue ReadProfileValue(std::string_view section, std::string_view key,
                              const ProfileValue& defaultValue,
                              const platform::ProfileSnapshot& file);

// Stores the value's text (ProfileValue::ToText) under key in section. Failures are silent for
// callers that ignore the result; it tells whether the value was stored.
bool WriteProfileValue(std::string_view section, std::string_view key, const ProfileValue& value,
                       std::string_view fileName);

// ReadProfileValue / WriteProfileValue on ORVEX.INI.
ProfileValue ReadSetting(std::string_view section, std::string_view key,
                         const ProfileValue& defaultValue);
bool WriteSetting(std::string_view section, std::string_view key, const ProfileValue& value);

} // namespace settings
