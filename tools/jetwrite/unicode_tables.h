// Unicode data as Qt has it, written at build time by castorel_qt_tables.
#pragma once

#include <cstddef>

namespace jetwrite {

// A character whose case-folded form differs, and that form (UTF-8, NUL-ended). Sorted by
// character. The form is held in the entry, not pointed to, so that the table needs no
// relocation when a program starts.
struct CaseFolding {
    char32_t character;
    char folded[8];
};
extern const CaseFolding kCaseFoldings[];
extern const std::size_t kCaseFoldingCount;

// A character whose canonical decomposition starts with an ASCII base: the base and the
// next code unit of the decomposition. Sorted by character.
struct Decomposition {
    char16_t character;
    char16_t base;
    char16_t mark;
};
extern const Decomposition kDecompositions[];
extern const std::size_t kDecompositionCount;

} // namespace jetwrite
