/*
 * Turns a command's options into an open database. The engine options are filled in first, then
 * the password file is read, and the open comes last, so an unreadable password file ends the
 * command before the engine is asked for anything. Each return sets code, and a null result comes
 * with a message on err.
 */
#include "open_database.h"

#include "jet/host/open_database.h"
#include "schema_command.h"

#include <fstream>
#include <ostream>

namespace cli {

std::unique_ptr<jet::Database> OpenForCommand(const CommandOptions& options, std::ostream& err,
                                              int& code) {
    jet::OpenOptions open;
    open.isolated = !options.inProcess;
    open.requestTimeout = options.timeout;
    if (!options.passwordFile.empty()) {
        // Only the first line counts; the password itself never appears on a command line.
        std::ifstream in(options.passwordFile, std::ios::binary);
        std::string password;
        if (!in || !std::getline(in, password)) {
            err << "castorel: cannot read the password file '" << options.passwordFile << "'\n";
            code = kExitUsage;
            return nullptr;
        }
        // In binary mode getline leaves the CR of a CR LF line end, so "abc\r" becomes "abc".
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        open.password = std::move(password);
    }
    try {
        auto database = jet::OpenDatabase(options.file, open);
        code = kExitOk;
        return database;
    } catch (const jet::EngineError& error) {
        err << error.what() << '\n';
        code = kExitCannotOpen;
        return nullptr;
    }
}

} // namespace cli
