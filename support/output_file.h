// Writing a whole output file (a module, SQL text, a profile) without harm to what is
// there: never over the database being read, never a device replaced by a regular file,
// and no temporary file left behind by a write that was killed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace support {

// Why the file at path cannot take the output, or nullopt when it can: it is the file
// `source` names (the same file after following links, when source is given), a directory,
// a block device or a socket.
std::optional<std::string> OutputRefusal(const std::string& path, const std::string& source = {});

// Writes bytes as the whole content of path; nullopt on success, else what went wrong.
// A regular file (or a new one) is replaced at once: the bytes go to an unnamed temporary
// file in its folder (where the file system has none, a named one, ".castorel-tmp-PID-N"),
// which then takes the file's name and permissions; a link to the file stays a link.
// Temporaries of that naming left by processes no longer running are removed first. An
// existing character device or FIFO (/dev/null), and a path of the process's own
// descriptors (/dev/stdout), is written in place. An existing file that cannot be written
// is left as it is.
std::optional<std::string> WriteWholeFile(const std::string& path, std::string_view bytes,
                                          const std::string& source = {});

// The prefix of the named temporaries.
inline constexpr std::string_view kTemporaryPrefix = ".castorel-tmp-";

} // namespace support
