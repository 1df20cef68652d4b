#include "jet/reader/catalog.h"

#include "jet/reader/format.h"

#include <algorithm>
#include <tuple>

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

std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> SortKey(const std::string& name) {
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> key;
    for (std::size_t i = 0; i < name.size();) {
        uint32_t c = NextCodePoint(name, i);
        bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
        uint32_t lower = upper ? c + 32 : c;
        // Lower case before upper case when nothing else tells two names apart.
        key.emplace_back(FoldLetter(c), lower, upper ? lower + 0x200000 : c);
    }
    return key;
}

} // namespace

bool CatalogNameLess(const std::string& a, const std::string& b) {
    auto ka = SortKey(a), kb = SortKey(b);
    for (int level = 0; level < 3; ++level) {
        std::size_t n = std::min(ka.size(), kb.size());
        for (std::size_t i = 0; i < n; ++i) {
            uint32_t x = level == 0   ? std::get<0>(ka[i])
                         : level == 1 ? std::get<1>(ka[i])
                                      : std::get<2>(ka[i]);
            uint32_t y = level == 0   ? std::get<0>(kb[i])
                         : level == 1 ? std::get<1>(kb[i])
                                      : std::get<2>(kb[i]);
            if (x != y)
                return x < y;
        }
        if (ka.size() != kb.size())
            return ka.size() < kb.size();
    }
    return false;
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
    for (const CatalogEntry& entry : entries_)
        if (entry.parentId == container->id && &entry != container)
            tables_.push_back(&entry);
    std::stable_sort(tables_.begin(), tables_.end(),
                     [](const CatalogEntry* a, const CatalogEntry* b) {
                         return CatalogNameLess(a->name, b->name);
                     });
    for (const CatalogEntry* entry : tables_)
        byName_.emplace(CatalogNameKey(entry->name), entry);
}

const CatalogEntry* Catalog::FindTable(const std::string& name) const {
    auto it = byName_.find(CatalogNameKey(name));
    return it == byName_.end() ? nullptr : it->second;
}

} // namespace jet
