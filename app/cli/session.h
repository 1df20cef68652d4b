// Opening the file a command names: through the engine host (unless --in-process), with the
// database password from --password-file and the request bound of the options; for the
// generating commands, as a browser session narrowed by the selection options.
#pragma once

#include "options.h"

#include "browser/browser.h"
#include "jet/model/database.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace cli {

// The first line of a password file (a password never appears on a command line); false
// when the file cannot be read.
bool ReadPasswordFile(const std::string& path, std::optional<std::string>& password);

// The open database, or nullptr after writing the message to err; code is then the exit
// code (2 for an unreadable password file, 3 when the database cannot be opened).
std::unique_ptr<jet::Database> OpenForCommand(const CommandOptions& options, std::ostream& err,
                                              int& code);

// The browser session over the file with every object, field and index selected, then the
// selection options applied to it as the window's clicks would: nullptr after writing the
// message to err, code then being the exit code (2 for an unknown name, 3 when the file
// cannot be opened or listed).
std::unique_ptr<browser::Browser> OpenSession(const CommandOptions& options, std::ostream& err,
                                              int& code);

} // namespace cli
