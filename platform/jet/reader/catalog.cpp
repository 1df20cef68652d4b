#include "jet/reader/catalog.h"

#include "jet/reader/format.h"

#include <algorithm>
#include <string_view>

namespace jet {

namespace fmt = format;

uint32_t CatalogEntry::definitionPage() const {
    return static_cast<uint32_t>(id) & fmt::kObjectIdPageMask;
}

const std::string& CatalogEntry::Empty() {
    static const std::string empty;
    return empty;
}

namespace {

// Decodes one UTF-8 character; invalid bytes come back one at a time as themselves.
uint32_t NextCodePoint(const std::string& s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    uint32_t c = byte(i);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + extra >= s.size()) {
        ++i;
        return c;
    }
    uint32_t value = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        value = value << 6 | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    return value;
}

// Latin-1 letters folded to their base letter, lower case.
uint32_t FoldLetter(uint32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c < 0xC0 || c > 0xFF)
        return c;
    static const char kBase[] = "aaaaaaaceeeeiiiidnooooo*ouuuuyts"  // C0..DF
                                "aaaaaaaceeeeiiiidnooooo/ouuuuyty"; // E0..FF
    char base = kBase[c - 0xC0];
    if (base == '*' || base == '/')
        return c;
    return static_cast<unsigned char>(base);
}

// AppendSortKey for a name of ASCII characters below 0x7F, nearly every name, made from its
// bytes: each value there but an upper case letter's at the third level takes one byte.
void AppendAsciiSortKey(const std::string& name, std::string& key) {
    const std::size_t uppers = static_cast<std::size_t>(
        std::count_if(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    const std::size_t at = key.size();
    key.resize(at + 3 * name.size() + 2 * uppers + 3);
    char* out = key.data() + at;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (int level = 0; level < 2; ++level) {
        for (char c : name)
            *out++ = static_cast<char>(lower(c) + 1);
        *out++ = '\0';
    }
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') {
            // lower + 0x200000 + 1, in three bytes
            const uint32_t value = static_cast<uint32_t>(c + 32) + 0x200001;
            *out++ = static_cast<char>(0xC0 | value >> 16);
            *out++ = static_cast<char>(value >> 8);
            *out++ = static_cast<char>(value);
        } else {
            *out++ = static_cast<char>(c + 1);
        }
    }
    *out++ = '\0';
}

// A name's sort key: its three sort levels one after the other, each level ended by a zero
// byte. A character's value at a level, plus one, takes one byte below 0x80, two bytes
// (0x80-0xBF first) below 0x4000 and three (0xC0-0xFF first) above: a code in which the
// bytes order as the values do. Comparing two keys byte by byte orders names level by
// level, and at each level a name whose characters are a prefix of the other's first.
void AppendSortKey(const std::string& name, std::vector<uint32_t>& codes, std::string& scratch,
                   std::string& key) {
    if (std::all_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x7F; })) {
        AppendAsciiSortKey(name, key);
        return;
    }
    codes.clear();
    for (std::size_t i = 0; i < name.size();)
        codes.push_back(NextCodePoint(name, i));
    if (scratch.size() < 9 * codes.size() + 3)
        scratch.resize(9 * codes.size() + 3);
    char* out = scratch.data();
    auto put = [&out](uint32_t value) {
        ++value;
        if (value < 0x80) {
            *out++ = static_cast<char>(value);
        } else if (value < 0x4000) {
            *out++ = static_cast<char>(0x80 | value >> 8);
            *out++ = static_cast<char>(value);
        } else {
            *out++ = static_cast<char>(0xC0 | value >> 16);
            *out++ = static_cast<char>(value >> 8);
            *out++ = static_cast<char>(value);
        }
    };
    for (int level = 0; level < 3; ++level) {
        for (uint32_t c : codes) {
            bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
            uint32_t lower = upper ? c + 32 : c;
            // Lower case before upper case when nothing else tells two names apart.
            put(level == 0 ? FoldLetter(c) : level == 1 ? lower : upper ? lower + 0x200000 : c);
        }
        *out++ = '\0';
    }
    key.append(scratch.data(), static_cast<std::size_t>(out - scratch.data()));
}

// Orders names as their CatalogNameKey copies would, without making them: the bytes that
// are the same are passed over as they are, and only where two differ are they folded.
bool FoldedLess(const std::string& a, const std::string& b) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0;; ++i) {
        i = static_cast<std::size_t>(
            std::mismatch(a.data() + i, a.data() + common, b.data() + i).first - a.data());
        if (i == common)
            return a.size() < b.size();
        const int x = fold(static_cast<unsigned char>(a[i]));
        const int y = fold(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
}

} // namespace

bool CatalogNameLess(const std::string& a, const std::string& b) {
    std::vector<uint32_t> codes;
    std::string scratch, ka, kb;
    AppendSortKey(a, codes, scratch, ka);
    AppendSortKey(b, codes, scratch, kb);
    return ka < kb;
}

std::string CatalogNameKey(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return key;
}

Catalog::Catalog(std::deque<CatalogEntry> entries) : entries_(std::move(entries)) {
    const CatalogEntry* container = nullptr;
    for (const CatalogEntry& entry : entries_) {
        if (entry.type == fmt::kObjectTypeContainer && entry.name == fmt::kTablesContainer) {
            // Prefer the container that belongs to the database's own container list.
            if (!container || entry.parentId == 0x0F000000)
                container = &entry;
        }
    }
    if (!container)
        return;
    hasTablesContainer_ = true;
    // Each name's key is made once, not at every comparison, and all keys share one text.
    struct Keyed {
        std::size_t at, size;
        const CatalogEntry* entry;
    };
    std::vector<Keyed> keyed;
    std::string keys;
    std::size_t room = 0; // at most nine bytes a name's byte and three for the level ends
    for (const CatalogEntry& entry : entries_)
        room += 9 * entry.name.size() + 3;
    keys.reserve(room);
    keyed.reserve(entries_.size());
    std::vector<uint32_t> codes;
    std::string scratch;
    for (const CatalogEntry& entry : entries_)
        if (entry.parentId == container->id && &entry != container) {
            const std::size_t at = keys.size();
            AppendSortKey(entry.name, codes, scratch, keys);
            keyed.push_back({at, keys.size() - at, &entry});
        }
    const std::string_view all(keys);
    std::stable_sort(keyed.begin(), keyed.end(), [all](const Keyed& a, const Keyed& b) {
        return all.substr(a.at, a.size) < all.substr(b.at, b.size);
    });
    tables_.reserve(keyed.size());
    for (const Keyed& k : keyed)
        tables_.push_back(k.entry);
    // The listing's order is already this one for names without letters beyond ASCII.
    byName_ = tables_;
    const auto folded = [](const CatalogEntry* a, const CatalogEntry* b) {
        return FoldedLess(a->name, b->name);
    };
    if (!std::is_sorted(byName_.begin(), byName_.end(), folded))
        std::stable_sort(byName_.begin(), byName_.end(), folded);
}

const CatalogEntry* Catalog::FindTable(const std::string& name) const {
    auto it = std::lower_bound(byName_.begin(), byName_.end(), name,
                               [](const CatalogEntry* entry, const std::string& wanted) {
                                   return FoldedLess(entry->name, wanted);
                               });
    return it != byName_.end() && !FoldedLess(name, (*it)->name) ? *it : nullptr;
}

} // namespace jet
