// Long values (Memo, OLE): the 12-byte field in the row and the LVAL rows it points to.
#pragma once

#include "jet/reader/bytes.h"

#include <functional>
#include <optional>

namespace jet {

// Reads one decoded page; nullopt when it is beyond the file or unreadable.
using PageReader = std::function<std::optional<Bytes>(uint32_t page)>;
// The same without a copy: the view stays valid until the reader is called again.
using PageViewReader = std::function<std::optional<ByteView>(uint32_t page)>;

// The row [start, end) of a data page; nullopt when the row does not exist or its bounds
// are impossible.
std::optional<std::pair<std::size_t, std::size_t>> DataRowBounds(ByteView page, unsigned row,
                                                                 bool jet3);

// Resolves a long-value field (the whole column value: the 12-byte field, then inline data).
// nullopt when a pointer leads outside the file, a chain loops, or the value exceeds limit.
std::optional<Bytes> ReadLongValue(ByteView field, const PageReader& readPage, bool jet3,
                                   std::size_t limit);
std::optional<Bytes> ReadLongValue(ByteView field, const PageViewReader& readPage, bool jet3,
                                   std::size_t limit);

} // namespace jet
