// A JSON text written as it goes, into one buffer, laid out byte for byte as nlohmann::json
// prints a tree with dump(2, ' ', false, error_handler_t::replace): members and elements
// each on a line of their own indented by two spaces per level, "{}" and "[]" when empty,
// text as UTF-8 with every byte that is not a valid sequence printed as U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace jet {

class JsonWriter {
public:
    // Appends to out, which the caller may empty between values (to hand the text on).
    explicit JsonWriter(std::string& out) : out_(out) {}

    // Containers. Inside an object every value follows a Key.
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(std::string_view name);

    void String(std::string_view text);
    void Integer(int64_t value);
    void Unsigned(uint64_t value);
    // NaN and infinities print as null, as nlohmann::json prints them.
    void Double(double value);
    void Bool(bool value);
    void Null();

    // A member: the key, then the value.
    template <typename Value> void Member(std::string_view name, const Value& value) {
        Key(name);
        Put(value);
    }

    // Appends text as the inside of a JSON string: escaped, invalid UTF-8 replaced.
    static void AppendEscaped(std::string& out, std::string_view text);

private:
    void Put(std::string_view text) { String(text); }
    void Put(const std::string& text) { String(text); }
    void Put(const char* text) { String(text); }
    void Put(bool value) { Bool(value); }
    void Put(double value) { Double(value); }
    template <typename Number> void Put(Number value) {
        static_assert(std::is_integral_v<Number>);
        if constexpr (std::is_signed_v<Number>)
            Integer(value);
        else
            Unsigned(value);
    }

    // What comes before a value: the separator and indentation inside an array; nothing
    // after a key.
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);
    void NewLine(std::size_t depth);

    std::string& out_;
    // Per open container, whether it has a member or element yet.
    std::vector<bool> filled_;
    bool afterKey_ = false;
};

} // namespace jet
