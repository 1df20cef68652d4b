// A JSON text written as it goes, into one buffer, laid out byte for byte as nlohmann::json
// prints a tree with dump(2, ' ', false, error_handler_t::replace): members and elements
// each on a line of their own indented by two spaces per level, "{}" and "[]" when empty,
// text as UTF-8 with every byte that is not part of a valid sequence printed as U+FFFD.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace jet {

// One member's separator and key as MemberPrefixes lays them out, with room to read past
// them (JsonWriter copies a short one in one fixed-size move).
struct MemberPrefix {
    const char* data;
    std::size_t size;
};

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
    // How many containers are open.
    std::size_t Depth() const { return filled_.size(); }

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

    // Members through prefixes laid out ahead (MemberPrefixes): for the objects written most,
    // each member is one copy of its prefix and its value. The object must be the container
    // open now, at the depth the prefix was laid out for.
    void PrefixedString(MemberPrefix prefix, std::string_view text) {
        char* to = Prefix(prefix, kEscapedBytesPerByte * text.size() + 2);
        *to++ = '"';
        to = EscapeTo(to, text);
        *to++ = '"';
        size_ = static_cast<std::size_t>(to - data_.get());
    }
    void PrefixedInteger(MemberPrefix prefix, int64_t value);
    void PrefixedBool(MemberPrefix prefix, bool value) {
        char* to = Prefix(prefix, 8);
        std::memcpy(to, value ? "true\0\0\0\0" : "false\0\0\0", 8);
        size_ = static_cast<std::size_t>(to + (value ? 4 : 5) - data_.get());
    }
    // The key alone: the value follows.
    void PrefixedKey(MemberPrefix prefix) {
        size_ = static_cast<std::size_t>(Prefix(prefix, 0) - data_.get());
        afterKey_ = true;
    }
    // The value is JSON text, as it is ("[]", say).
    void PrefixedRaw(MemberPrefix prefix, std::string_view json) {
        char* to = Prefix(prefix, json.size());
        std::memcpy(to, json.data(), json.size());
        size_ = static_cast<std::size_t>(to + json.size() - data_.get());
    }
    // A prefix up to this long is copied in one piece; MemberPrefixes leaves this many
    // readable bytes past each prefix.
    static constexpr std::size_t kPrefixCopy = 48;
    // The most bytes one byte of text can become (a control character's \u00XX).
    static constexpr std::size_t kEscapedBytesPerByte = 6;
    // Writes text escaped at to, which has room for kEscapedBytesPerByte bytes per byte of
    // text; returns the end.
    static char* EscapeTo(char* to, std::string_view text);

private:
    // Copies prefix (without its comma for the object's first member) with room for n more
    // bytes after it; returns where they start.
    char* Prefix(MemberPrefix prefix, std::size_t n) {
        char* to = Room(std::max(prefix.size, kPrefixCopy) + n);
        const std::size_t comma = filled_.back() ? 0 : 1;
        filled_.back() = 1;
        if (prefix.size <= kPrefixCopy)
            std::memcpy(to, prefix.data + comma, kPrefixCopy);
        else
            std::memcpy(to, prefix.data + comma, prefix.size - comma);
        return to + prefix.size - comma;
    }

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

// The text before each of an object's members at one depth: ",\n", the indentation and the
// quoted key with ": ", laid out once for JsonWriter's Prefixed members. The keys must be plain
// ASCII without '"', '\\' or control characters.
template <std::size_t Count> class MemberPrefixes {
public:
    explicit MemberPrefixes(const std::array<std::string_view, Count>& keys) : keys_(keys) {}
    // Lays the prefixes out for the members of an object at depth (what JsonWriter::Depth
    // says inside it), unless they are laid out for it already.
    void At(std::size_t depth) {
        if (depth == depth_)
            return;
        depth_ = depth;
        for (std::size_t i = 0; i < Count; ++i) {
            std::string& prefix = prefixes_[i];
            prefix.assign(",\n");
            prefix.append(2 * depth, ' ');
            prefix.append("\"").append(keys_[i]).append("\": ");
            sizes_[i] = prefix.size();
            prefix.append(JsonWriter::kPrefixCopy, '\0');
        }
    }
    MemberPrefix operator[](std::size_t i) const { return {prefixes_[i].data(), sizes_[i]}; }

private:
    std::array<std::string_view, Count> keys_;
    // Each prefix and kPrefixCopy bytes after it.
    std::array<std::string, Count> prefixes_;
    std::array<std::size_t, Count> sizes_{};
    std::size_t depth_ = 0;
};

} // namespace jet
