#include "jet/reader/catalog.h"

#include "jet/reader/format.h"

#include <algorithm>
#include <array>

namespace jet {

namespace fmt = format;

uint32_t CatalogEntry::definitionPage() const {
    return static_cast<uint32_t>(id) & fmt::kObjectIdPageMask;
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

// A name's three sort levels, one entry per character.
using SortKey = std::vector<std::array<uint32_t, 3>>;

SortKey MakeSortKey(const std::string& name) {
    SortKey key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        uint32_t c = NextCodePoint(name, i);
        bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
        uint32_t lower = upper ? c + 32 : c;
        // Lower case before upper case when nothing else tells two names apart.
        key.push_back({FoldLetter(c), lower, upper ? lower + 0x200000 : c});
    }
    return key;
}

bool SortKeyLess(const SortKey& ka, const SortKey& kb) {
    std::size_t n = std::min(ka.size(), kb.size());
    for (int level = 0; level < 3; ++level) {
        for (std::size_t i = 0; i < n; ++i)
            if (ka[i][level] != kb[i][level])
                return ka[i][level] < kb[i][level];
        if (ka.size() != kb.size())
            return ka.size() < kb.size();
    }
    return false;
}

} // namespace

bool CatalogNameLess(const std::string& a, const std::string& b) {
    return SortKeyLess(MakeSortKey(a), MakeSortKey(b));
}

std::string CatalogNameKey(const std::string& name) {
    std::string key = name;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return key;
}

Catalog::Catalog(std::vector<CatalogEntry> entries) : entries_(std::move(entries)) {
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
    // Each name's key is made once, not at every comparison.
    std::vector<std::pair<SortKey, const CatalogEntry*>> keyed;
    for (const CatalogEntry& entry : entries_)
        if (entry.parentId == container->id && &entry != container)
            keyed.emplace_back(MakeSortKey(entry.name), &entry);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return SortKeyLess(a.first, b.first); });
    tables_.reserve(keyed.size());
    byName_.reserve(keyed.size());
    for (const auto& [key, entry] : keyed) {
        tables_.push_back(entry);
        byName_.emplace(CatalogNameKey(entry->name), entry);
    }
}

const CatalogEntry* Catalog::FindTable(const std::string& name) const {
    auto it = byName_.find(CatalogNameKey(name));
    return it == byName_.end() ? nullptr : it->second;
}

} // namespace jet
