// Opening the file a command names: through the engine host, with the password from a
// file and the request bound of the options.
#pragma once

#include "options.h"

#include "jet/model/database.h"

#include <iosfwd>
#include <memory>

namespace cli {

// The open database, or nullptr after writing the message to err; code is then the exit
// code (2 for an unreadable password file, 3 when the database cannot be opened).
std::unique_ptr<jet::Database> OpenForCommand(const CommandOptions& options, std::ostream& err,
                                              int& code);

} // namespace cli
