#include "jet/reader/props.h"

#include "jet/reader/format.h"

#include <vector>

namespace jet {

namespace fmt = format;

namespace {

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

bool ParseValues(ByteView body, const TextDecoder& decode, const std::vector<std::string>& names,
                 PropertyBlocks& blocks) {
    // u32 block header length, u16 name length, name, then the entries.
    auto headerLength = body.u32(0);
    auto nameLength = body.u16(4);
    if (!headerLength || !nameLength || *headerLength < 6u + *nameLength ||
        *headerLength > body.size())
        return false;
    std::string blockName = decode(*body.sub(6, *nameLength));
    PropertyBlock& block = blocks[blockName];
    std::size_t at = *headerLength;
    while (at < body.size()) {
        auto entryLength = body.u16(at);
        if (!entryLength || *entryLength < fmt::kPropEntryHeader || !body.has(at, *entryLength))
            return false;
        bool ddl = *body.u8(at + 2) != 0;
        uint8_t type = *body.u8(at + 3);
        uint16_t nameIndex = *body.u16(at + 4);
        uint16_t valueLength = *body.u16(at + 6);
        if (nameIndex >= names.size() || fmt::kPropEntryHeader + valueLength > *entryLength)
            return false;
        auto value = body.sub(at + fmt::kPropEntryHeader, valueLength);
        block[names[nameIndex]] = {type, Bytes(value->data(), value->data() + value->size()), ddl,
                                   block.size()};
        at += *entryLength;
    }
    return true;
}

} // namespace

std::optional<PropertyBlocks> ParseProperties(ByteView blob, const TextDecoder& decode) {
    PropertyBlocks blocks;
    if (blob.size() == 0)
        return blocks;
    auto magic = blob.sub(0, 4);
    if (!magic || (magic->chars() != fmt::kPropMagicJet3 && magic->chars() != fmt::kPropMagicJet4))
        return std::nullopt;
    std::vector<std::string> names;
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
            if (haveNames || !ParseNames(body, decode, names))
                return std::nullopt;
            haveNames = true;
        } else if (*type == fmt::kPropChunkTable || *type == fmt::kPropChunkColumn ||
                   *type == fmt::kPropChunkColumnAlt) {
            if (!haveNames || !ParseValues(body, decode, names, blocks))
                return std::nullopt;
        }
        // Chunks of other types carry nothing the schema needs.
        at += *length;
    }
    return blocks;
}

} // namespace jet
