// A JSON text written as it goes, into one buffer, laid out byte for byte as nlohmann::json
// prints a tree with dump(2, ' ', false, error_handler_t::replace): members and elements
// each on a line of their own indented by two spaces per level, "{}" and "[]" when empty,
// text as UTF-8 with every byte that is not part of a valid sequence printed as U+FFFD.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace jet {

class JsonWriter {
public:
    JsonWriter() = default;
    // The separators up to this long are copied in one piece.
    static constexpr std::size_t kShortBreak = 32;
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // The text written since the last Clear. Clear empties the buffer (to hand the text on
    // piece by piece) and keeps the place in the containers open.
    std::string_view Text() const { return {data_.get(), size_}; }
    void Clear() { size_ = 0; }

    // Containers. Inside an object every value follows a Key.
    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    void Key(std::string_view name);

    void String(std::string_view text);
    void Integer(int64_t value);
    void Unsigned(uint64_t value);
    // NaN and infinities print as null, as nlohmann::json prints them.
    void Double(double value);
    void Bool(bool value);
    void Null();
    // Text that is itself JSON (a line break after the top-level value, say), as it is.
    void Raw(std::string_view text) {
        std::memcpy(Room(text.size()), text.data(), text.size()), size_ += text.size();
    }

    // A member: the key, then the value. A key given as a literal is written as it is: it
    // must be plain ASCII without '"', '\\' or control characters.
    template <std::size_t N, typename Value>
    void Member(const char (&name)[N], const Value& value) {
        LiteralKey<N - 1>(name);
        Put(value);
    }
    template <typename Value> void Member(std::string_view name, const Value& value) {
        Key(name);
        Put(value);
    }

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

    // At least n bytes free after the text; returns where they start.
    char* Room(std::size_t n) {
        if (capacity_ - size_ < n)
            Grow(n);
        return data_.get() + size_;
    }
    void Grow(std::size_t n);
    // Writes what comes before a value at to (at most SeparatorBound bytes): a comma unless
    // it is the first, a line break and the indentation, inside an array; nothing after a
    // key. Returns the end.
    char* Separate(char* to);
    std::size_t SeparatorBound() const { return std::max(kShortBreak, 2 + 2 * filled_.size()); }
    // A key known to need no escape, of a length known here, so that it is copied inline.
    template <std::size_t Length> [[gnu::always_inline]] void LiteralKey(const char* name) {
        char* to = Separate(Room(SeparatorBound() + Length + 4));
        *to++ = '"';
        std::memcpy(to, name, Length);
        std::memcpy(to + Length, "\": ", 3);
        size_ = static_cast<std::size_t>(to + Length + 3 - data_.get());
        afterKey_ = true;
    }
    // Up to eight bytes, after the separator.
    void Short(const char (&bytes)[8], std::size_t length) {
        char* to = Separate(Room(SeparatorBound() + 8));
        std::memcpy(to, bytes, 8);
        size_ = static_cast<std::size_t>(to + length - data_.get());
    }
    void Open(char bracket);
    void Close(char bracket);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // Per open container, whether it has a member or element yet.
    std::vector<uint8_t> filled_;
    bool afterKey_ = false;
};

} // namespace jet
