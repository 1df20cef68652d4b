// The six values that control the generated module, with their defaults.
#pragma once

#include <string>

namespace settings {

struct GenerationSettings {
    bool privateFunctions = true;
    bool useDbcreateBas = false;
    bool createFnameDatabase = false;
    std::string tableErrorText = "Could not create table '%n'";
    std::string queryErrorText = "Could not create query '%n'";
    std::string databaseErrorText = "Could not create a new database '%n'";

    bool operator==(const GenerationSettings&) const = default;
};

} // namespace settings
