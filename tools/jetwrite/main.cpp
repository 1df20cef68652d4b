// jetwrite: writes a Jet 4 (.mdb) database from a JSON description, or from a generated
// description of a large schema.
#include "database_writer.h"
#include "generator.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: jetwrite DESCRIPTION.json OUT.mdb\n"
    "       jetwrite --generate-tables N [--fields F] [--indexes I] [--queries Q]\n"
    "                [--description-only] OUT\n"
    "Writes a Jet 4 (Access 2000) database. The generator makes N tables of F fields\n"
    "(default 60) and I indexes (default 5); with --description-only it writes the JSON\n"
    "description to OUT instead of the database.\n";

// Exit code 2 stands for bad arguments; main returns it for std::invalid_argument too, while other
// failures give 1.
int Usage() {
    std::cerr << kUsage;
    return 2;
}

// The end check makes the number fill the whole text: "12x" stops at the x and fails, and so do
// "", "+5" and "-5", as from_chars takes no plus sign, nor a minus for an unsigned type. A failed
// parse may still have changed value ("12x" leaves 12), so callers must stop on false.
bool ParseCount(const char* text, std::size_t& value) {
    std::string_view s(text);
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size();
}

int Generate(int argc, char** argv) {
    jetwrite::GeneratorOptions options;
    bool descriptionOnly = false;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        std::size_t* target = nullptr;
        if (arg == "--generate-tables")
            target = &options.tables;
        else if (arg == "--fields")
            target = &options.fields;
        else if (arg == "--indexes")
            target = &options.indexes;
        else if (arg == "--queries")
            target = &options.queries;
        else if (arg == "--description-only")
            descriptionOnly = true;
        else if (!arg.starts_with("--") && !out)
            out = argv[i];
        else
            return Usage();
        // The increment steps over the option's value, so the loop does not read it as an argument
        // of its own. The argc test has to come first, since argv[argc] is a null pointer.
        if (target && (++i == argc || !ParseCount(argv[i], *target)))
            return Usage();
    }
    if (!out)
        return Usage();
    nlohmann::json description = jetwrite::GenerateDescription(options);
    if (descriptionOnly) {
        std::ofstream file(out);
        file << description.dump(2) << '\n';
        // Tested after the write, so that one check catches a failed open as well as a failed
        // write.
        if (!file) {
            std::cerr << "jetwrite: cannot write '" << out << "'.\n";
            return 1;
        }
        return 0;
    }
    jetwrite::WriteDatabaseFile(description, out);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        // Generator mode needs its option in first place; with "--fields" first, the dash test
        // below ends in the usage text.
        if (argc > 1 && std::strcmp(argv[1], "--generate-tables") == 0)
            return Generate(argc, argv);
        if (argc != 3 || argv[1][0] == '-')
            return Usage();
        jetwrite::WriteDatabaseFileFromDescription(argv[1], argv[2]);
        return 0;
    } catch (const std::invalid_argument& e) {
        // This handler must precede the one for std::exception, the base class, which would
        // otherwise turn exit code 2 into 1.
        std::cerr << "jetwrite: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "jetwrite: " << e.what() << '\n';
        return 1;
    }
}
