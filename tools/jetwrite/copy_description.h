// The description of an empty copy of a database, built from its schema model: what a
// Jet 4 file can hold is described, the rest is left out with a note naming it.
#pragma once

#include "description.h"

#include "jet/model/database.h"

#include <string>
#include <vector>

namespace jetwrite {

// The selected part of a source database, as the model reads it.
struct SourceSchema {
    int32_t collatingOrder = 1033;
    std::vector<jet::Property> properties; // the database's own
    std::vector<jet::TableDef> tables;     // with the selected fields and indexes
    std::vector<jet::QueryDef> queries;
    std::vector<jet::Relationship> relationships; // those among the selected tables
};

struct CopyDescription {
    Description description;
    // One line per object left out, naming it and saying why.
    std::vector<std::string> notes;
};

// The description of the copy; password is the copy's database password (may be empty).
CopyDescription DescribeCopy(const SourceSchema& source, const std::string& password = {});

// The writer's form of a model property: text values as UCS-2, others as stored.
Property WriterProperty(const jet::Property& property);

} // namespace jetwrite
