// The exit codes of every castorel command.
#pragma once

namespace cli {

inline constexpr int kExitOk = 0;
// The output was written, but an object could not be read or the output not be finished.
inline constexpr int kExitIncomplete = 1;
// The command line is wrong: an unknown command, option or name, a missing value or file.
inline constexpr int kExitUsage = 2;
// The database cannot be opened.
inline constexpr int kExitCannotOpen = 3;

} // namespace cli
