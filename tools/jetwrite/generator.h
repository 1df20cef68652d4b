// Descriptions of large synthetic schemas, for benchmarks and scale tests.
#pragma once

#include <nlohmann/json.hpp>

namespace jetwrite {

struct GeneratorOptions {
    std::size_t tables = 1000;
    std::size_t fields = 60; // per table, at most 255
    std::size_t indexes = 5; // per table, at most 32 and at most fields
    std::size_t queries = 0; // simple select queries over the tables
};

// Tables "Table00001"...; field 1 is an auto-increment Long primary key, the others
// cycle through the types 1 to 12, every fifth with a default value and every tenth
// with a validation rule and text; further indexes cover
// one field each, every third descending.
nlohmann::json GenerateDescription(const GeneratorOptions& options);

} // namespace jetwrite
