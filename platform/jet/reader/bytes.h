// Bounds-checked little-endian reads from a byte buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace jet {

using Bytes = std::vector<uint8_t>;

// Reads little-endian integers from a buffer it neither owns nor copies, so the bytes must stay in
// place while the view, or a view or text taken from it, is in use. The integer reads and sub ask
// has first and give nullopt when the range does not fit. Values are put together byte by byte, so
// offsets need no alignment.
class ByteView {
public:
    ByteView() = default;
    ByteView(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit ByteView(const Bytes& bytes) : data_(bytes.data()), size_(bytes.size()) {}

    std::size_t size() const { return size_; }
    const uint8_t* data() const { return data_; }
    bool has(std::size_t offset, std::size_t length) const {
        // The subtraction cannot wrap once offset <= size_ holds, where offset + length could:
        // with size 10, offset 8 and length 3, 3 <= 2 fails.
        return offset <= size_ && length <= size_ - offset;
    }
    std::optional<uint8_t> u8(std::size_t offset) const {
        if (!has(offset, 1))
            return std::nullopt;
        return data_[offset];
    }
    std::optional<uint16_t> u16(std::size_t offset) const {
        if (!has(offset, 2))
            return std::nullopt;
        return static_cast<uint16_t>(data_[offset] | data_[offset + 1] << 8);
    }
    std::optional<uint32_t> u32(std::size_t offset) const {
        if (!has(offset, 4))
            return std::nullopt;
        // Widened before the shift, since a byte promotes to int and 0x80 << 24 exceeds a 32-bit
        // int.
        return static_cast<uint32_t>(data_[offset]) |
               static_cast<uint32_t>(data_[offset + 1]) << 8 |
               static_cast<uint32_t>(data_[offset + 2]) << 16 |
               static_cast<uint32_t>(data_[offset + 3]) << 24;
    }
    std::optional<ByteView> sub(std::size_t offset, std::size_t length) const {
        if (!has(offset, length))
            return std::nullopt;
        return ByteView(data_ + offset, length);
    }
    std::string_view chars() const { return {reinterpret_cast<const char*>(data_), size_}; }

private:
    const uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace jet
