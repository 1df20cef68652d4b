// A growable little-endian byte buffer for building pages, rows and definitions.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace jetwrite {

using Bytes = std::vector<uint8_t>;

// Writes in two ways: U8 to Raw append at the end, while the Put methods write at a given offset.
// A field whose value is known only later can thus be reserved with Zeros and filled in
// afterwards.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t size) : bytes_(size, 0) {}

    std::size_t size() const { return bytes_.size(); }
    const Bytes& bytes() const { return bytes_; }
    // Moves the storage out without copying it and leaves this buffer empty, so offsets noted
    // earlier no longer refer to anything in it.
    Bytes take() { return std::move(bytes_); }

    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) { Append(&v, 2); }
    void U32(uint32_t v) { Append(&v, 4); }
    void F64(double v) { Append(&v, 8); }
    void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void Raw(std::span<const uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }

    void PutU8(std::size_t at, uint8_t v) { Put(at, &v, 1); }
    void PutU16(std::size_t at, uint16_t v) { Put(at, &v, 2); }
    void PutU32(std::size_t at, uint32_t v) { Put(at, &v, 4); }
    void PutF64(std::size_t at, double v) { Put(at, &v, 8); }
    void PutRaw(std::size_t at, std::span<const uint8_t> data) {
        Put(at, data.data(), data.size());
    }

private:
    // The build targets are little-endian, as the file format is.
    void Append(const void* v, std::size_t n) {
        const auto* p = static_cast<const uint8_t*>(v);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    void Put(std::size_t at, const void* v, std::size_t n) {
        // Writing past the end grows the buffer and fills the gap with zeros: with 4 bytes held,
        // PutU32 at 6 makes it 10 long, with bytes 4 and 5 zero.
        if (at + n > bytes_.size())
            bytes_.resize(at + n, 0);
        // A byte copy works at odd offsets too, where storing through a wider pointer would need
        // alignment.
        std::memcpy(bytes_.data() + at, v, n);
    }

    Bytes bytes_;
};

} // namespace jetwrite
