// The property blob (MSysObjects.LvProp): named blocks of typed values, parsed with strict
// bounds so that a damaged blob is reported instead of looped over.
#pragma once

#include "jet/reader/bytes.h"
#include "jet/reader/tdef.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

// One property of a block; its value lies in the blob it was parsed from.
struct StoredProperty {
    uint32_t name = 0; // in PropertySet::names; equal names share one entry
    uint8_t type = 0;  // Jet column type code of the value
    bool ddl = false;
    ByteView value;
    std::size_t position = 0; // place among the block's entries as stored
};

struct StoredBlock {
    std::string name; // the table itself has the empty name
    // Each name once, in the order first stored. A name stored again keeps its place here
    // and takes the later value, with the position it was stored at.
    std::vector<StoredProperty> properties;
    bool restored = false; // some name was stored twice: positions may repeat
};

// Every block of a blob, flat: blocks ordered by name, each name once (chunks of one name
// are merged in stored order). Views into the blob, which must outlive it.
struct PropertySet {
    std::vector<std::string> names;
    std::vector<StoredBlock> blocks;

    const StoredBlock* Find(std::string_view name) const;
    // The index of that property name, or -1.
    int64_t NameIndex(std::string_view name) const;
    // The property of that name index in a block, or nullptr.
    static const StoredProperty* Get(const StoredBlock& block, int64_t name);
};

// nullopt when the blob is damaged. An empty blob has no properties.
std::optional<PropertySet> ParsePropertySet(ByteView blob, const TextDecoder& decode);

// The same blocks as maps, values copied: property name -> value, block name -> block.
struct PropertyValue {
    uint8_t type = 0;
    Bytes bytes;
    bool ddl = false;
    std::size_t position = 0;
};
using PropertyBlock = std::map<std::string, PropertyValue>;
using PropertyBlocks = std::map<std::string, PropertyBlock>;

std::optional<PropertyBlocks> ParseProperties(ByteView blob, const TextDecoder& decode);

// Maps back to the flat form (the values stay in `blocks`).
PropertySet ToPropertySet(const PropertyBlocks& blocks);

} // namespace jet
