// The failures the engine reports; what() is the message the user sees.
#pragma once

#include <stdexcept>
#include <string>

namespace jet {

class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by an open when the file has a database password and the right one was not given.
class PasswordError : public EngineError {
public:
    PasswordError() : EngineError("Not a valid password.") {}
};

// The file at the database's path is no longer the one that was opened: it was removed,
// replaced or written to. Nothing more is read from it.
class FileChangedError : public EngineError {
public:
    FileChangedError(const std::string& path, bool removed)
        : EngineError("The database '" + path + "' " + (removed ? "was removed" : "has changed") +
                      " since it was opened; open it again.") {}
};

} // namespace jet
