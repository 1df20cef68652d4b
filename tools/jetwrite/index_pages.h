// Index keys and the leaf and node pages of an index, as Jet 4 writes them.
#pragma once

#include "page_store.h"

#include <optional>
#include <string>

namespace jetwrite {

// Key parts, appended to a key under construction (ascending order).
void AppendLongKey(Bytes& key, std::optional<int32_t> value);
void AppendIntegerKey(Bytes& key, std::optional<int16_t> value);
void AppendByteKey(Bytes& key, std::optional<uint8_t> value);
void AppendBinaryKey(Bytes& key, const std::optional<Bytes>& value);
// General (legacy) sort order: letters, digits and ASCII punctuation, accented Latin
// letters (base letter, plus the accent part for diaeresis and acute), apostrophe and
// hyphen. Other accents and characters without a known code are left out, so such keys
// only approximate Jet's; no reader of this project uses them.
void AppendTextKey(Bytes& key, const std::optional<std::string>& value);

// A full leaf entry: the key, then the row's page (3 bytes, big-endian) and row number.
Bytes IndexEntry(Bytes key, RowPointer row);

// Writes an index holding the entries (sorted here) with its root on rootPage: one leaf
// page when they fit, else leaves under node pages. Returns every page of the index.
std::vector<uint32_t> WriteIndex(PageStore& store, uint32_t rootPage, uint32_t tablePage,
                                 std::vector<Bytes> entries);

} // namespace jetwrite
