/*
 * XORs a buffer in place with an RC4 keystream: the first loop shuffles the 256-byte state under
 * the key, the second draws one byte of keystream per data byte.
 */
#include "rc4.h"

#include <array>
#include <numeric>
#include <utility>

namespace jetwrite {

// The key must not be empty, as its size is a divisor below.
void Rc4Apply(std::span<const uint8_t> key, std::span<uint8_t> data) {
    std::array<uint8_t, 256> s{};
    std::iota(s.begin(), s.end(), uint8_t{0});
    uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + s[i] + key[i % key.size()]);
        std::swap(s[i], s[j]);
    }
    uint8_t a = 0;
    uint8_t b = 0;
    for (uint8_t& byte : data) {
        a = static_cast<uint8_t>(a + 1);
        b = static_cast<uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        byte ^= s[static_cast<uint8_t>(s[a] + s[b])];
    }
}

} // namespace jetwrite
