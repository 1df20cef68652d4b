// Message-box styles (the icon bits of a box): what an outcome asks to be shown with, named
// here so that code without windows can say it.
#pragma once

namespace support {

inline constexpr int kStylePlain = 0;
inline constexpr int kStyleExclamation = 48;
inline constexpr int kStyleInformation = 64;

} // namespace support
