// The failures the engine reports; what() is the message the user sees.
#pragma once

#include <stdexcept>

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

} // namespace jet
