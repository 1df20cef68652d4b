// castorel: the schema work of the desktop program, from scripts.
#include "generate_commands.h"
#include "schema_command.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: castorel COMMAND [ARGS]\n"
    "Commands:\n"
    "  schema FILE [--all]   print the schema of an Access database as JSON\n"
    "Options:\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return cli::kExitUsage;
    }
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "help") {
        std::cout << kUsage;
        return cli::kExitOk;
    }
    if (command == "--version") {
        std::cout << "castorel " CASTOREL_VERSION "\n";
        return cli::kExitOk;
    }
    if (command == "schema")
        return cli::SchemaCommand(args, std::cout, std::cerr);
    if (command == "tables")
        return cli::TablesCommand(args, std::cout, std::cerr);
    if (command == "vb")
        return cli::VbCommand(args, std::cout, std::cerr);
    if (command == "sql")
        return cli::SqlCommand(args, std::cout, std::cerr);
    std::cerr << "castorel: unknown command '" << command << "'\n" << kUsage;
    return cli::kExitUsage;
}
