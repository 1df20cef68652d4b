// Jet 4 text (UTF-16LE, plain or in the compressed form) to UTF-8 and back, with
// characters outside the Basic Multilingual Plane kept as their surrogate pairs.
#pragma once

#include "jet/reader/bytes.h"

#include <string>
#include <string_view>

namespace jet {

// UTF-16 code units to UTF-8; a surrogate without its partner becomes '?'.
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-8 to UTF-16 code units; a byte that starts no valid character becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Stored Jet 4 text: UTF-16LE, or the compressed form (FF FE, then runs of one byte per
// character, each 00 byte switching between one and two bytes per character).
std::u16string DecodeJet4Units(ByteView bytes);

// Utf16ToUtf8(DecodeJet4Units(bytes)) without the intermediate string.
std::string Jet4TextToUtf8(ByteView bytes);

} // namespace jet
