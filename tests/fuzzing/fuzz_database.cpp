// Fuzz target: one input is one database file, read by the engine in this process from the
// catalogue down to every table, index, property and stored query's rebuilt text.
#include "jet/database.h"
#include "jet/schema_json.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An in-memory file, reachable by path for libmdb.
    int fd = memfd_create("fuzz.mdb", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    for (size_t written = 0; written < size;) {
        ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    try {
        auto database = jet::OpenDatabase(path);
        jet::SchemaDump dump = jet::DumpSchema(*database, true);
        (void)dump.json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (const jet::EngineError&) {
        // A clear refusal is the right answer to a damaged file.
    }
    close(fd);
    return 0;
}
