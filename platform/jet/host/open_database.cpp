/*
 * Chooses by options.isolated whether a file is read through an engine host process or by
 * MdbDatabase in this process.
 */
#include "jet/host/open_database.h"

#include "jet/host/host_database.h"
#include "jet/reader/mdb_database.h"

namespace jet {

std::unique_ptr<Database> OpenDatabase(const std::string& path, const OpenOptions& options) {
    if (options.isolated)
        return OpenHostDatabase(path, options);
    return std::make_unique<MdbDatabase>(path, 0, options.password);
}

} // namespace jet
