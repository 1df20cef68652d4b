/*
 * Turns a binary property blob into named blocks of properties, and converts between that stored
 * form and nested maps. ParsePropertySet checks the magic, walks the chunks and gathers one name
 * list plus raw value chunks; MergeChunks then folds these into blocks sorted by name, with
 * entries that refer to names by index. ParseProperties builds on it to produce maps keyed by
 * text, and ToPropertySet goes the other way. Malformed input yields no result at all rather than
 * a partial one.
 */
#include "jet/reader/props.h"

#include "jet/reader/format.h"

#include <algorithm>
#include <numeric>

namespace jet {

namespace fmt = format;

namespace {

// The largest uint32_t serves as a block number that no real block has, so an untouched Seen entry
// never matches the current block.
constexpr uint32_t kUnseen = ~uint32_t(0);

// A value chunk as read: its block name and its entries with their stored name index.
struct RawChunk {
    std::string blockName;
    std::vector<StoredProperty> entries;
};

// Appends in stored order, because value entries refer to a name by its place in this list. A
// zero-length name is kept too, or later indexes would shift.
bool ParseNames(ByteView body, const TextDecoder& decode, std::vector<std::string>& names) {
    std::size_t at = 0;
    while (at < body.size()) {
        auto length = body.u16(at);
        if (!length)
            return false;
        auto bytes = body.sub(at + 2, *length);
        if (!bytes)
            return false;
        names.push_back(decode(*bytes));
        at += 2 + *length;
    }
    return true;
}

bool ParseValues(ByteView body, const TextDecoder& decode, std::size_t nameCount,
                 std::vector<RawChunk>& chunks) {
    // u32 block header length, u16 name length, name, then the entries.
    auto headerLength = body.u32(0);
    // The header must hold its six fixed bytes and the name: a 10-byte name needs a header length
    // of at least 16. These checks also guarantee that the unchecked sub() below lies inside body.
    auto nameLength = body.u16(4);
    if (!headerLength || !nameLength || *headerLength < 6u + *nameLength ||
        *headerLength > body.size())
        return false;
    RawChunk& chunk = chunks.emplace_back();
    chunk.blockName = decode(*body.sub(6, *nameLength));
    // Entries start where the header says it ends, so extra bytes after the name are skipped.
    std::size_t at = *headerLength;
    while (at < body.size()) {
        auto entryLength = body.u16(at);
        if (!entryLength || *entryLength < fmt::kPropEntryHeader || !body.has(at, *entryLength))
            return false;
        // These reads are unchecked because the entry is known to lie in body and to hold
        // kPropEntryHeader bytes; that constant must cover the eight bytes read here.
        bool ddl = *body.u8(at + 2) != 0;
        uint8_t type = *body.u8(at + 3);
        uint16_t nameIndex = *body.u16(at + 4);
        uint16_t valueLength = *body.u16(at + 6);
        // MergeChunks indexes its tables with nameIndex unchecked, so the range is enforced here.
        // An entry may be longer than its value needs, which is why the walk advances by
        // entryLength.
        if (nameIndex >= nameCount || fmt::kPropEntryHeader + valueLength > *entryLength)
            return false;
        chunk.entries.push_back(
            {nameIndex, type, ddl, *body.sub(at + fmt::kPropEntryHeader, valueLength), 0});
        at += *entryLength;
    }
    return true;
}

// For each stored name, the first index holding the same text.
std::vector<uint32_t> FirstOfEqualNames(const std::vector<std::string>& names) {
    std::vector<uint32_t> order(names.size());
    std::iota(order.begin(), order.end(), 0u);
    // Stability keeps equal names in index order, so each run starts with its lowest index. For
    // names B, A, B the order is 1, 0, 2 and the result is 0, 1, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return names[a] < names[b]; });
    std::vector<uint32_t> first(names.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        first[order[i]] =
            i > 0 && names[order[i]] == names[order[i - 1]] ? first[order[i - 1]] : order[i];
    return first;
}

// Merges the chunks into blocks ordered by name. Within a block each name is kept once:
// a name stored again takes the later value and the position the block's size gave then.
std::vector<StoredBlock> MergeChunks(std::vector<RawChunk>& chunks,
                                     const std::vector<uint32_t>& canonical) {
    // A stable sort brings chunks of one block together while keeping their blob order, on which
    // "the later value wins" depends.
    std::stable_sort(chunks.begin(), chunks.end(), [](const RawChunk& a, const RawChunk& b) {
        return a.blockName < b.blockName;
    });
    // Per name: the block it was last stored in, and its place there.
    struct Seen {
        uint32_t block = kUnseen;
        uint32_t slot = 0;
    };
    // One table serves all blocks without being cleared: the block number in an entry tells
    // whether it belongs to the current block.
    std::vector<Seen> seen(canonical.size());
    std::vector<StoredBlock> blocks;
    for (RawChunk& chunk : chunks) {
        if (blocks.empty() || blocks.back().name != chunk.blockName) {
            StoredBlock& block = blocks.emplace_back();
            block.name = std::move(chunk.blockName);
            block.properties.reserve(chunk.entries.size());
        }
        StoredBlock& block = blocks.back();
        const auto blockNumber = static_cast<uint32_t>(blocks.size() - 1);
        for (StoredProperty entry : chunk.entries) {
            entry.name = canonical[entry.name];
            // Storing a, b, a gives the second a position 2 while it replaces slot 0. A new name c
            // after that also gets position 2, since the size is still 2, so positions can repeat
            // within a block.
            entry.position = block.properties.size();
            Seen& name = seen[entry.name];
            if (name.block == blockNumber) {
                block.properties[name.slot] = entry;
                block.restored = true;
                continue;
            }
            name = {blockNumber, static_cast<uint32_t>(block.properties.size())};
            block.properties.push_back(entry);
        }
    }
    return blocks;
}

} // namespace

// The binary search relies on blocks being sorted by name. The returned pointer refers into blocks
// and lasts only while that container is unchanged.
const StoredBlock* PropertySet::Find(std::string_view name) const {
    auto it = std::lower_bound(blocks.begin(), blocks.end(), name,
                               [](const StoredBlock& b, std::string_view n) { return b.name < n; });
    return it != blocks.end() && it->name == name ? &*it : nullptr;
}

// Returns the first match, which is the index that merged entries carry even when the list repeats
// a name. The -1 for an absent name can go straight to Get, which answers it with nullptr.
int64_t PropertySet::NameIndex(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int64_t>(i);
    return -1;
}

const StoredProperty* PropertySet::Get(const StoredBlock& block, int64_t name) {
    if (name < 0)
        return nullptr;
    for (const StoredProperty& p : block.properties)
        if (p.name == name)
            return &p;
    return nullptr;
}

std::optional<PropertySet> ParsePropertySet(ByteView blob, const TextDecoder& decode) {
    PropertySet set;
    // An empty blob is a valid set without blocks, unlike a blob with a wrong magic, which gives
    // nullopt.
    if (blob.size() == 0)
        return set;
    auto magic = blob.sub(0, 4);
    if (!magic || (magic->chars() != fmt::kPropMagicJet3 && magic->chars() != fmt::kPropMagicJet4))
        return std::nullopt;
    std::vector<RawChunk> chunks;
    bool haveNames = false;
    std::size_t at = 4;
    while (at < blob.size()) {
        auto length = blob.u32(at);
        auto type = blob.u16(at + 4);
        // Every chunk must hold at least its own header, so the walk always advances.
        if (!length || !type || *length < fmt::kPropChunkHeader || !blob.has(at, *length))
            return std::nullopt;
        ByteView body = *blob.sub(at + fmt::kPropChunkHeader, *length - fmt::kPropChunkHeader);
        if (*type == fmt::kPropChunkNames) {
            // Entries are checked against the name list as they are read, so exactly one list must
            // precede the value chunks.
            if (haveNames || !ParseNames(body, decode, set.names))
                return std::nullopt;
            haveNames = true;
        } else if (*type == fmt::kPropChunkTable || *type == fmt::kPropChunkColumn ||
                   *type == fmt::kPropChunkColumnAlt) {
            if (!haveNames || !ParseValues(body, decode, set.names.size(), chunks))
                return std::nullopt;
        }
        // Chunks of other types carry nothing the schema needs.
        at += *length;
    }
    set.blocks = MergeChunks(chunks, FirstOfEqualNames(set.names));
    return set;
}

std::optional<PropertyBlocks> ParseProperties(ByteView blob, const TextDecoder& decode) {
    std::optional<PropertySet> set = ParsePropertySet(blob, decode);
    if (!set)
        return std::nullopt;
    PropertyBlocks blocks;
    for (const StoredBlock& stored : set->blocks) {
        // The lookup creates the block even if it has no properties, so empty blocks survive the
        // conversion.
        PropertyBlock& block = blocks[stored.name];
        for (const StoredProperty& p : stored.properties)
            block[set->names[p.name]] = {
                p.type, Bytes(p.value.data(), p.value.data() + p.value.size()), p.ddl, p.position};
    }
    return blocks;
}

PropertySet ToPropertySet(const PropertyBlocks& blocks) {
    PropertySet set;
    std::map<std::string, uint32_t> nameIndex;
    for (const auto& [blockName, block] : blocks) {
        StoredBlock& stored = set.blocks.emplace_back();
        stored.name = blockName;
        for (const auto& [name, value] : block) {
            // emplace leaves an existing name's index alone, so blocks share one entry per name; a
            // new index equals the place the name is about to take in set.names.
            auto [it, added] = nameIndex.emplace(name, static_cast<uint32_t>(set.names.size()));
            if (added)
                set.names.push_back(name);
            stored.properties.push_back(
                {it->second, value.type, value.ddl, ByteView(value.bytes), value.position});
        }
        // In name order, as the maps hold them; a block whose positions are not simply
        // 0, 1, 2... is ordered by them when its properties are listed.
        std::vector<std::size_t> positions;
        // Sorting a copy leaves the properties in name order. Positions 2, 0, 1 sort to 0, 1, 2
        // and count as simple; 2, 1, left by a name stored again, do not. An empty block is
        // simple.
        for (const StoredProperty& p : stored.properties)
            positions.push_back(p.position);
        std::sort(positions.begin(), positions.end());
        bool simple = true;
        for (std::size_t i = 0; i < positions.size(); ++i)
            simple = simple && positions[i] == i;
        if (simple)
            std::sort(stored.properties.begin(), stored.properties.end(),
                      [](const StoredProperty& a, const StoredProperty& b) {
                          return a.position < b.position;
                      });
        else
            stored.restored = true;
    }
    return set;
}

} // namespace jet
