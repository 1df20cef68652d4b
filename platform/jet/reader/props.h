// The property blob (MSysObjects.LvProp): named blocks of typed values, parsed with strict
// bounds so that a damaged blob is reported instead of looped over.
#pragma once

#include "jet/reader/bytes.h"
#include "jet/reader/tdef.h"

#include <map>
#include <optional>
#include <string>

namespace jet {

struct PropertyValue {
    uint8_t type = 0; // Jet column type code of the value
    Bytes bytes;
    bool ddl = false;
    std::size_t position = 0; // place among the block's entries as stored
};

// Property name -> value, for one block (the table itself has the empty block name).
using PropertyBlock = std::map<std::string, PropertyValue>;
using PropertyBlocks = std::map<std::string, PropertyBlock>;

// nullopt when the blob is damaged. An empty blob has no properties.
std::optional<PropertyBlocks> ParseProperties(ByteView blob, const TextDecoder& decode);

} // namespace jet
