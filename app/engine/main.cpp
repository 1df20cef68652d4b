// castorel-engine: reads one Access database for the desktop program and the command line,
// answering one request per line on standard input. Running apart from them, a file that
// crashes or hangs the reader takes only this process down.
//
// --request-bound-ms=N ends the process when one request takes longer than N ms.
#include "jet/host/host_server.h"
#include "sqlgen/sql_definition.h"
#include "vbgen/module_writer.h"

#include <chrono>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
    std::chrono::milliseconds bound{0};
    constexpr std::string_view kBound = "--request-bound-ms=";
    for (int i = 1; i < argc; ++i)
        if (std::string_view arg = argv[i]; arg.substr(0, kBound.size()) == kBound)
            bound = std::chrono::milliseconds(std::strtoll(argv[i] + kBound.size(), nullptr, 10));
    sqlgen::RegisterTableRenderers();
    vbgen::RegisterTableRenderers();
    jet::host::RequestHandler handler;
    jet::host::Serve(0, 1, 0, bound, [&](std::string_view request, jet::host::Replies& replies) {
        handler.Handle(request, replies);
    });
    return 0;
}
