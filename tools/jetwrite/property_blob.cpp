/*
 * Turns properties into the bytes of a Jet property blob. The small builders encode a value for
 * its type, and StoredProperty does the same for properties that come from the model.
 * BuildPropertyBlob then writes the signature, one name table shared by all chunks, and the
 * chunks, whose entries name their property by its index in that table. The names of all chunks
 * must therefore be gathered before the first chunk is written.
 */
#include "property_blob.h"

#include "text.h"

#include "jet/reader/format.h"

#include <algorithm>

namespace jetwrite {

namespace fmt = jet::format;

Property TextProperty(std::string name, uint8_t type, const std::string& text, bool ddl) {
    return {std::move(name), type, ddl, Ucs2Bytes(text)};
}

Property BooleanProperty(std::string name, bool value) {
    return {std::move(name), fmt::kColBoolean, true, Bytes{static_cast<uint8_t>(value ? 1 : 0)}};
}

Property LongProperty(std::string name, int32_t value, bool ddl) {
    ByteBuffer b;
    b.U32(static_cast<uint32_t>(value));
    return {std::move(name), fmt::kColLong, ddl, b.take()};
}

Property StoredProperty(const jet::Property& p) {
    Property out{p.name, p.type, p.ddl, {}};
    // Text goes through the UCS-2 conversion; for other types the string is just a container of
    // raw bytes and is copied unchanged.
    if (p.type == fmt::kColText || p.type == fmt::kColMemo)
        out.value = Ucs2Bytes(p.value);
    else
        out.value.assign(p.value.begin(), p.value.end());
    return out;
}

std::vector<Property> StoredProperties(const std::vector<jet::Property>& properties) {
    std::vector<Property> out;
    for (const jet::Property& p : properties)
        out.push_back(StoredProperty(p));
    return out;
}

Bytes BuildPropertyBlob(const std::vector<PropertyChunk>& chunks) {
    std::vector<std::string> names;
    // Keeps the order of first appearance and stores a name once, even if several chunks use it.
    // The comparison is exact, so names that differ in case get separate entries.
    for (const PropertyChunk& chunk : chunks)
        for (const Property& p : chunk.properties)
            if (std::find(names.begin(), names.end(), p.name) == names.end())
                names.push_back(p.name);
    if (names.empty())
        return {};

    ByteBuffer out;
    out.Raw(std::span(reinterpret_cast<const uint8_t*>(fmt::kPropMagicJet4.data()),
                      fmt::kPropMagicJet4.size()));
    ByteBuffer nameTable;
    for (const std::string& name : names) {
        Bytes ucs2 = Ucs2Bytes(name);
        // Sizes count bytes, not characters: a name of 5 letters has size 10.
        nameTable.U16(static_cast<uint16_t>(ucs2.size()));
        nameTable.Raw(ucs2);
    }
    // The chunk length includes the chunk's own head, here and for the chunks below.
    out.U32(static_cast<uint32_t>(fmt::kPropChunkHeader + nameTable.size()));
    out.U16(fmt::kPropChunkNames);
    out.Raw(nameTable.bytes());

    for (const PropertyChunk& chunk : chunks) {
        if (chunk.properties.empty())
            continue;
        ByteBuffer body;
        Bytes chunkName = Ucs2Bytes(chunk.name);
        // This inner length counts itself (4 bytes) and the name size (2) along with the name: 6
        // for the object itself, 10 for a column "Id".
        body.U32(static_cast<uint32_t>(6 + chunkName.size()));
        body.U16(static_cast<uint16_t>(chunkName.size()));
        body.Raw(chunkName);
        for (const Property& p : chunk.properties) {
            // The search cannot fail, since the first loop collected the names from these same
            // chunks.
            auto index = std::find(names.begin(), names.end(), p.name) - names.begin();
            body.U16(static_cast<uint16_t>(fmt::kPropEntryHeader + p.value.size()));
            body.U8(p.ddl ? 1 : 0);
            body.U8(p.type);
            body.U16(static_cast<uint16_t>(index));
            body.U16(static_cast<uint16_t>(p.value.size()));
            body.Raw(p.value);
        }
        out.U32(static_cast<uint32_t>(fmt::kPropChunkHeader + body.size()));
        out.U16(chunk.name.empty() ? fmt::kPropChunkTable : fmt::kPropChunkColumn);
        out.Raw(body.bytes());
    }
    return out.take();
}

} // namespace jetwrite
