// Text as Jet 4 stores it: UCS-2 (UTF-16LE), optionally in the compressed form.
#pragma once

#include "byte_buffer.h"

#include <optional>
#include <string>
#include <string_view>

namespace jetwrite {

// The UTF-16 code units of UTF-8 text.
std::u16string ToUtf16(std::string_view utf8);
// UTF-16LE bytes of UTF-8 text.
Bytes Ucs2Bytes(std::string_view utf8);
// The compressed form (FF FE, then one byte per character) when every character fits
// in one byte and is not NUL; otherwise nothing.
std::optional<Bytes> CompressedUcs2(std::string_view utf8);
// The shorter of the compressed and the plain form, as Jet writes memo text.
Bytes MemoTextBytes(std::string_view utf8);
// A case-folded form for comparing names without regard to case.
std::string FoldCase(std::string_view utf8);
// True when the text is valid UTF-8.
bool IsValidUtf8(std::string_view utf8);

} // namespace jetwrite
