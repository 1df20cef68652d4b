// Fuzz target: one input is one database file, read by the engine in this process from the
// catalogue down to every table, index, property and stored query's rebuilt text, then
// turned into a Visual Basic module and into SQL text of both dialects.
#include "browser/browser.h"
#include "jet/host/open_database.h"
#include "jet/model/schema_json.h"
#include "sqlgen/sql_definition.h"
#include "vbgen/module_writer.h"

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
        std::string text;
        support::StringSink sink(text);
        (void)jet::WriteSchema(*database, true, sink);
    } catch (const jet::EngineError&) {
        // A clear refusal is the right answer to a damaged file.
    }
    // The generators over the browser session that the window and the command line use,
    // with every object clicked through once.
    browser::Browser session([](const std::string& file, const std::optional<std::string>&) {
        return jet::OpenDatabase(file);
    });
    if (session.Open(path, [](const std::string&) { return std::nullopt; }).opened()) {
        for (int t = 0; t < session.Tables().Count(); ++t)
            session.ShowItem(t);
        jet::Database& database = *session.Database();
        vbgen::ModuleSource source{database, session.Tables(), session.Choices(), {}, "1/1/2000"};
        (void)vbgen::GenerateModule(source);
        for (auto dialect : {sqlgen::SqlDialect::MsAccess, sqlgen::SqlDialect::SqlServer})
            (void)sqlgen::BuildSqlDefinition(database, session.Tables(), session.Choices(),
                                             dialect);
    }
    close(fd);
    return 0;
}
