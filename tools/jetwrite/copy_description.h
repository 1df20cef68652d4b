// The description of an empty copy of a database, built from its schema model: what a
// Jet 4 file can hold is described, the rest is left out with a note naming it.
#pragma once

#include "description.h"

#include "jet/model/database.h"

#include <set>
#include <string>
#include <vector>

namespace jetwrite {

struct SourceTable {
    jet::TableDef table; // with the selected fields and indexes
    int32_t attributes = 0;
};

struct SourceQuery {
    jet::QueryDef query;
    int32_t attributes = 0;
};

// The selected part of a source database, as the model reads it.
struct SourceSchema {
    int32_t collatingOrder = 1033;
    std::vector<jet::Property> properties; // the database's own
    std::vector<SourceTable> tables;
    std::vector<SourceQuery> queries;
    std::vector<jet::Relationship> relationships; // the source's; those among the copy's
                                                  // tables and fields are written
    // Fields left out by the selection (FieldKey): indexes over them go too, and that is
    // the selection's doing rather than a loss.
    std::set<std::string> excludedFields;
};

struct CopyDescription {
    Description description;
    // One line per object a Jet 4 file cannot hold, naming it and saying why.
    std::vector<std::string> notes;
    // What else was left out as a consequence of the selection.
    std::vector<std::string> remarks;
};

// The key of a field in SourceSchema::excludedFields.
std::string FieldKey(const std::string& table, const std::string& field);

// The description of the copy, checked as every description is (DescriptionError naming
// the object when the writer cannot store it); password is the copy's (may be empty).
CopyDescription DescribeCopy(const SourceSchema& source, const std::string& password = {});

} // namespace jetwrite
