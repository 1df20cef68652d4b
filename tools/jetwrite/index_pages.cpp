/*
 * Turns column values into byte strings whose plain byte order is the index order, and packs the
 * sorted strings into a tree of pages. The key functions each append one column to the same
 * buffer, so a multi-column key is built by calling them in column order; IndexEntry then adds the
 * row's location. WriteIndex sorts the finished entries, fills leaves from left to right and adds
 * node levels above them until one page is enough. That top page is the root page the caller
 * supplied, so its number is known before the tree's height is.
 */
#include "index_pages.h"

#include "text.h"

#include "unicode_tables.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace jetwrite {

namespace {

// Every column starts with one of these two bytes. As 0x00 is below 0x7F, nulls sort before all
// values, including empty ones.
constexpr uint8_t kAscendingValue = 0x7F;
constexpr uint8_t kAscendingNull = 0x00;
constexpr uint8_t kPageIndexNode = 0x03;
constexpr uint8_t kPageIndexLeaf = 0x04;
constexpr std::size_t kEntriesStart = 480;
// The bitmap lies between byte 27 and the first entry at byte 480. Its bit numbers are offsets
// from kEntriesStart.
constexpr std::size_t kBitmapStart = 27;
constexpr std::size_t kEntrySpace = kPageSize - kEntriesStart;
constexpr std::size_t kMaxTextKeyChars = 255;

// Appends the low bytes of v, highest first, so that comparing bytes from the left compares the
// numbers. Higher bytes are dropped: 0x00012345 with bytes = 3 gives 01 23 45.
void AppendBigEndian(Bytes& key, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        key.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Codes of the characters that sort by one code and carry no extra part.
std::optional<Bytes> SimpleCode(char16_t c) {
    static const char* const kPunctuation = " !\"#$%&()*,./:;?@[\\]+<=>";
    // Matched to kPunctuation by position, so a character and its code must be added at the same
    // place in both.
    static const uint8_t kPunctuationCodes[] = {0x07, 0x09, 0x0A, 0x0C, 0x0E, 0x10, 0x12, 0x14,
                                                0x16, 0x18, 0x1A, 0x1C, 0x1E, 0x20, 0x22, 0x24,
                                                0x26, 0x27, 0x29, 0x2A, 0x2C, 0x2E, 0x30, 0x32};
    static const char* const kTwoByte = "^_`{|}~";
    static const uint8_t kTwoByteCodes[] = {0x02, 0x03, 0x07, 0x09, 0x0B, 0x0D, 0x0F};
    static const uint8_t kLetters[] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59,
                                       0x5B, 0x5C, 0x5E, 0x60, 0x62, 0x64, 0x66, 0x68, 0x69,
                                       0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};
    if (c >= '0' && c <= '9')
        return Bytes{static_cast<uint8_t>(0x36 + 2 * (c - '0'))};
    // Both cases share one table, so keys do not tell "A" from "a".
    if (c >= 'A' && c <= 'Z')
        return Bytes{kLetters[c - 'A']};
    if (c >= 'a' && c <= 'z')
        return Bytes{kLetters[c - 'a']};
    // The range check comes before the cast to char, which would otherwise fold a wider character
    // onto an ASCII one. The tests for c != 0 are needed because strchr also finds the terminating
    // zero.
    if (c < 0x80) {
        if (const char* p = std::strchr(kPunctuation, static_cast<char>(c)); p && c != 0)
            return Bytes{kPunctuationCodes[p - kPunctuation]};
        if (const char* p = std::strchr(kTwoByte, static_cast<char>(c)); p && c != 0)
            return Bytes{0x2B, kTwoByteCodes[p - kTwoByte]};
    }
    return std::nullopt;
}

// The canonical decomposition of c when it starts with an ASCII base.
const Decomposition* FindDecomposition(char16_t c) {
    const Decomposition* const end = kDecompositions + kDecompositionCount;
    // The binary search relies on kDecompositions being in ascending order of character. It
    // returns the first entry not below c, which still has to be compared with c.
    const Decomposition* found =
        std::lower_bound(kDecompositions, end, c, [](const Decomposition& entry, char16_t key) {
            return entry.character < key;
        });
    return found != end && found->character == c ? found : nullptr;
}

// Builds the page in a local buffer and copies it over the whole stored page. A zero in prev, next
// or tail means there is none; WriteIndex passes a tail only for node pages.
void WriteIndexPage(PageStore& store, uint32_t page, uint8_t type, uint32_t tablePage,
                    const std::vector<Bytes>& entries, uint32_t prev, uint32_t next,
                    uint32_t tail) {
    ByteBuffer p(kPageSize);
    p.PutU8(0, type);
    p.PutU8(1, 0x01);
    p.PutU32(4, tablePage);
    p.PutU32(12, prev);
    p.PutU32(16, next);
    p.PutU32(20, tail);
    std::size_t used = 0;
    for (const Bytes& e : entries) {
        p.PutRaw(kEntriesStart + used, e);
        used += e.size();
        // The bit marks where an entry ends, not where it starts. Two entries of 9 bytes set bits
        // 9 and 18, which are bit 1 of byte 28 and bit 2 of byte 29.
        std::size_t bit = used;
        p.PutU8(kBitmapStart + bit / 8,
                static_cast<uint8_t>(p.bytes()[kBitmapStart + bit / 8] | (1u << (bit % 8))));
    }
    // Split has already limited the groups, so this fires only if its sizes disagree with the
    // entries written. It also keeps the free-space subtraction below from wrapping.
    if (used > kEntrySpace)
        throw std::logic_error("index page overflow");
    p.PutU16(2, static_cast<uint16_t>(kEntrySpace - used));
    auto target = store.At(page);
    std::copy(p.bytes().begin(), p.bytes().end(), target.begin());
}

// One level of an index: pages with the last entry below each.
struct Level {
    std::vector<uint32_t> pages;
    std::vector<Bytes> lastEntries;
};

// Groups entries into pages of at most kEntrySpace bytes; the sizes are the bytes each
// entry takes (node pages leave the last child of a page out, as its tail).
std::vector<std::pair<std::size_t, std::size_t>> Split(const std::vector<std::size_t>& sizes,
                                                       bool tailExcluded) {
    // Groups are half-open ranges that cover all entries in order. If a page held 10 bytes, four
    // entries of 4 bytes would give leaf groups [0,2) and [2,4), but node groups [0,3) and [3,4),
    // since each node's last child takes no space.
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    std::size_t begin = 0;
    while (begin < sizes.size()) {
        std::size_t used = 0;
        std::size_t end = begin;
        while (end < sizes.size()) {
            // The very last child is certain to be the tail of the last page, so it costs nothing.
            bool countsHere = !tailExcluded || end + 1 < sizes.size();
            std::size_t add = countsHere ? sizes[end] : 0;
            if (used + add > kEntrySpace)
                break;
            used += add;
            ++end;
        }
        // Without this, an entry larger than a page would leave begin where it is and the loop
        // would not end.
        if (end == begin)
            throw std::logic_error("index entry too large");
        if (tailExcluded && end < sizes.size()) {
            // The last child of this page is its tail and is not listed: it is the child
            // just after the listed ones, so the group takes one more.
            ++end;
        }
        groups.emplace_back(begin, end);
        begin = end;
    }
    return groups;
}

} // namespace

void AppendLongKey(Bytes& key, std::optional<int32_t> value) {
    if (!value) {
        key.push_back(kAscendingNull);
        return;
    }
    key.push_back(kAscendingValue);
    // Flipping the sign bit puts negative numbers first: -1 becomes 7F FF FF FF and 0 becomes 80
    // 00 00 00.
    AppendBigEndian(key, static_cast<uint32_t>(*value) ^ 0x80000000u, 4);
}

void AppendIntegerKey(Bytes& key, std::optional<int16_t> value) {
    if (!value) {
        key.push_back(kAscendingNull);
        return;
    }
    key.push_back(kAscendingValue);
    AppendBigEndian(key, static_cast<uint16_t>(*value) ^ 0x8000u, 2);
}

void AppendByteKey(Bytes& key, std::optional<uint8_t> value) {
    if (!value) {
        key.push_back(kAscendingNull);
        return;
    }
    key.push_back(kAscendingValue);
    key.push_back(*value);
}

void AppendBinaryKey(Bytes& key, const std::optional<Bytes>& value) {
    if (!value) {
        key.push_back(kAscendingNull);
        return;
    }
    key.push_back(kAscendingValue);
    const Bytes& v = *value;
    std::size_t pos = 0;
    // Each round writes eight bytes, padded with zeros, and a marker: 0x09 if more follow, else
    // the number of real bytes. Ten bytes give 8 bytes, 09, 2 bytes, six zeros, 02. A full last
    // block ends in 08, so it sorts before a longer value that begins with it. The body runs once
    // even for an empty value, giving nine zeros.
    do {
        std::size_t n = std::min<std::size_t>(8, v.size() - pos);
        for (std::size_t i = 0; i < 8; ++i)
            key.push_back(i < n ? v[pos + i] : 0);
        pos += n;
        key.push_back(pos < v.size() ? 0x09 : static_cast<uint8_t>(n));
    } while (pos < v.size());
}

void AppendTextKey(Bytes& key, const std::optional<std::string>& value) {
    if (!value) {
        key.push_back(kAscendingNull);
        return;
    }
    key.push_back(kAscendingValue);
    std::u16string text = ToUtf16(*value);
    // Trailing spaces leave no trace in the key, so "ab" and "ab " get the same one. They are
    // removed before the length limit is applied.
    while (!text.empty() && text.back() == u' ')
        text.pop_back();
    if (text.size() > kMaxTextKeyChars)
        text.resize(kMaxTextKeyChars);
    // Accented letters sort under their base letter, with the accent in an extra part
    // (one byte per earlier character); apostrophe and hyphen sort only in a third part,
    // by their position among the characters written.
    Bytes accents;
    Bytes unprintable;
    // Counts the character codes written, not the characters read: a two-byte code counts once,
    // sharp s twice, and apostrophes and hyphens not at all.
    std::size_t position = 0;
    for (char16_t c : text) {
        if (std::optional<Bytes> code = SimpleCode(c)) {
            key.insert(key.end(), code->begin(), code->end());
            ++position;
            continue;
        }
        if (c == u'\'' || c == u'-') {
            // For "a-b" the hyphen comes at position 1, so at is 0x800B. The whole key is 7F 4A 4C
            // 01 01 01 01 80 0B 06 82 00.
            uint16_t at = static_cast<uint16_t>(0x8000 | (7 + 4 * position));
            unprintable.insert(unprintable.end(),
                               {static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at), 0x06,
                                static_cast<uint8_t>(c == u'-' ? 0x82 : 0x80)});
            continue;
        }
        if (c == u'\u00DF') { // sharp s sorts as "ss"
            key.insert(key.end(), {0x6B, 0x6B});
            position += 2;
            continue;
        }
        const Decomposition* decomposition = FindDecomposition(c);
        std::optional<Bytes> base;
        if (decomposition)
            base = SimpleCode(decomposition->base);
        if (!base)
            continue; // no code known for this character
        key.insert(key.end(), base->begin(), base->end());
        uint8_t accent = 0;
        switch (decomposition->mark) {
        case 0x0308:
            accent = 0x13;
            break; // diaeresis
        case 0x0301:
            accent = 0x0E;
            break; // acute
        }
        if (accent) {
            // Fills the gap since the last accent with 0x02, one for each unaccented position.
            // "né" has its accent at position 1, so the key is 7F 62 51 01 02 0E 00. Plain
            // characters after the last accent add nothing.
            accents.resize(position, 0x02);
            accents.push_back(accent);
        }
        ++position;
    }
    key.push_back(0x01);
    key.insert(key.end(), accents.begin(), accents.end());
    if (!unprintable.empty()) {
        key.insert(key.end(), {0x01, 0x01, 0x01});
        key.insert(key.end(), unprintable.begin(), unprintable.end());
    }
    key.push_back(0x00);
}

// The row's location follows the key, so rows with equal keys still have distinct entries, ordered
// by page and then row.
Bytes IndexEntry(Bytes key, RowPointer row) {
    AppendBigEndian(key, row.page, 3);
    key.push_back(row.row);
    return key;
}

std::vector<uint32_t> WriteIndex(PageStore& store, uint32_t rootPage, uint32_t tablePage,
                                 std::vector<Bytes> entries) {
    // Split and the node levels depend on this order, as the last entry of each page stands for
    // the highest one below it.
    std::sort(entries.begin(), entries.end());
    std::vector<std::size_t> sizes;
    std::size_t total = 0;
    for (const Bytes& e : entries) {
        sizes.push_back(e.size());
        total += e.size();
    }
    // No entries at all also end here, leaving the root as an empty leaf.
    if (total <= kEntrySpace) {
        WriteIndexPage(store, rootPage, kPageIndexLeaf, tablePage, entries, 0, 0, 0);
        return {rootPage};
    }
    std::vector<uint32_t> all{rootPage};
    // Leaves.
    Level level;
    // Leaves are all allocated before the first is written, because each one stores the number of
    // the page after it.
    auto leafGroups = Split(sizes, false);
    for (std::size_t i = 0; i < leafGroups.size(); ++i)
        level.pages.push_back(store.Allocate());
    for (std::size_t i = 0; i < leafGroups.size(); ++i) {
        auto [begin, end] = leafGroups[i];
        std::vector<Bytes> pageEntries(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                                       entries.begin() + static_cast<std::ptrdiff_t>(end));
        WriteIndexPage(store, level.pages[i], kPageIndexLeaf, tablePage, pageEntries,
                       i ? level.pages[i - 1] : 0,
                       i + 1 < leafGroups.size() ? level.pages[i + 1] : 0, 0);
        level.lastEntries.push_back(entries[end - 1]);
    }
    all.insert(all.end(), level.pages.begin(), level.pages.end());
    // Node levels: each lists its children but the last, with their last entry and the
    // child page (big-endian); the last child is the page's tail.
    for (;;) {
        std::vector<Bytes> nodeEntries;
        std::vector<std::size_t> nodeSizes;
        for (std::size_t i = 0; i < level.pages.size(); ++i) {
            // A node entry is 4 bytes longer than the entry it copies, so the sizes are worked out
            // afresh for splitting.
            Bytes e = level.lastEntries[i];
            AppendBigEndian(e, level.pages[i], 4);
            nodeSizes.push_back(e.size());
            nodeEntries.push_back(std::move(e));
        }
        auto groups = Split(nodeSizes, true);
        std::vector<uint32_t> pages;
        // A single group means this level is the top, so it goes into the caller's root page,
        // already first in the returned list. Otherwise new pages are taken and another level is
        // needed.
        if (groups.size() == 1)
            pages.push_back(rootPage);
        else
            for (std::size_t i = 0; i < groups.size(); ++i)
                pages.push_back(store.Allocate());
        Level parent;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            auto [begin, end] = groups[g];
            // Stops one short of the group's end: child end - 1 is passed as the tail instead.
            std::vector<Bytes> listed(nodeEntries.begin() + static_cast<std::ptrdiff_t>(begin),
                                      nodeEntries.begin() + static_cast<std::ptrdiff_t>(end - 1));
            WriteIndexPage(store, pages[g], kPageIndexNode, tablePage, listed, g ? pages[g - 1] : 0,
                           g + 1 < groups.size() ? pages[g + 1] : 0, level.pages[end - 1]);
            // The tail holds the group's highest entries, so its last entry represents the whole
            // node one level up, although the node itself does not list it.
            parent.lastEntries.push_back(level.lastEntries[end - 1]);
        }
        parent.pages = pages;
        if (groups.size() == 1)
            return all;
        all.insert(all.end(), pages.begin(), pages.end());
        level = std::move(parent);
    }
}

} // namespace jetwrite
