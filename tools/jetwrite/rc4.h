// RC4, as Jet uses it to mask the header page.
#pragma once

#include <cstdint>
#include <span>

namespace jetwrite {

// XORs data with the RC4 keystream of key (the operation is its own inverse).
void Rc4Apply(std::span<const uint8_t> key, std::span<uint8_t> data);

} // namespace jetwrite
