// Writes a Jet 4 (Access 2000) database file from a description.
#pragma once

#include "description.h"
#include "page_store.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>

namespace jetwrite {

// Builds every page of the database.
PageStore BuildDatabase(const Description& description);

// Writes the database to path through a temporary file beside it, so that a failure
// leaves nothing at path. Throws DescriptionError for a bad description and
// std::runtime_error naming the file when it cannot be written.
void WriteDatabaseFile(const Description& description, const std::filesystem::path& path);
void WriteDatabaseFile(const nlohmann::json& description, const std::filesystem::path& path);
// Reads the JSON description from a file first (errors name that file).
void WriteDatabaseFileFromDescription(const std::filesystem::path& descriptionFile,
                                      const std::filesystem::path& path);

} // namespace jetwrite
