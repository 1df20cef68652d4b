// Opening a database: in this process through the reader, or through the engine host.
#pragma once

#include "jet/model/database.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace jet {

struct OpenOptions {
    // The database password, when the file has one; never logged or kept after the open.
    std::optional<std::string> password;
    // Read the file in a separate engine host process, so that a damaged file can crash or
    // hang only that process. Each request then fails on its own after requestTimeout.
    bool isolated = false;
    std::chrono::milliseconds requestTimeout{10000};
    // With the engine host: start the first host, and the second reader of a plan under
    // 2,000 objects, by forking this process rather than by running the host program, which
    // saves loading a program. Both are forked before the caller starts other threads (the
    // command line's module writer starts its threads after the plan). Hosts started later
    // run the host program; only when it is missing are they forked too, then possibly
    // beside the caller's other threads. $CASTOREL_ENGINE, when set, is run all the same.
    bool forkHost = false;
    // With the engine host: how many hosts read a long list of tables at once (0: one fewer
    // than the processors, at most four for 32 tables or more that the hosts write as text,
    // else at most two, for 200 tables or more).
    int readers = 0;
    // With the engine host: a bound on everything read through this database, counted from
    // the open; once it is used up every later read fails at once, naming the object.
    std::optional<std::chrono::milliseconds> totalTimeout;
};

// Opens an Access file shared and read-only. Throws EngineError naming the file, and
// PasswordError when the file has a password and the right one was not given.
std::unique_ptr<Database> OpenDatabase(const std::string& path, const OpenOptions& options = {});

} // namespace jet
