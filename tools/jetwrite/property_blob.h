// The property blob (MSysObjects.LvProp, "MR2") of a table or of the database.
#pragma once

#include "byte_buffer.h"

#include "jet/model/database.h"

#include <string>
#include <vector>

namespace jetwrite {

struct Property {
    std::string name;
    uint8_t type = 0; // Jet type code of the value
    bool ddl = true;
    Bytes value;
};

// The properties of the object itself (empty name) or of one of its columns.
struct PropertyChunk {
    std::string name;
    std::vector<Property> properties;
};

Property TextProperty(std::string name, uint8_t type, const std::string& text, bool ddl = true);
Property BooleanProperty(std::string name, bool value);
Property LongProperty(std::string name, int32_t value, bool ddl = true);
// A property of the model as stored: Text and Memo values as UCS-2, others as they are.
Property StoredProperty(const jet::Property& property);
std::vector<Property> StoredProperties(const std::vector<jet::Property>& properties);

// The blob: the name table, then the chunks in order. Empty when no chunk holds a
// property (the object then has no blob).
Bytes BuildPropertyBlob(const std::vector<PropertyChunk>& chunks);

} // namespace jetwrite
