// A jet::Database whose file is read by a separate engine host process (castorel-engine).
// A crash or a hang while reading one object fails that request only; the next request
// starts a fresh host.
#pragma once

#include "jet/host/open_database.h"

#include <string>

namespace jet {

std::unique_ptr<Database> OpenHostDatabase(const std::string& path, const OpenOptions& options);

// Where the host executable is: $CASTOREL_ENGINE, beside the running program, in the
// installed libexec folder, or in the build tree.
std::string EngineHostPath();

} // namespace jet
