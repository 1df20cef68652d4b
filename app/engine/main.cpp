// castorel-engine: reads one Access database for the desktop program and the command line,
// answering one JSON request per line on standard input. Running apart from them, a file
// that crashes or hangs the reader takes only this process down.
#include "jet/host_protocol.h"

#include <iostream>
#include <string>

int main() {
    std::ios::sync_with_stdio(false);
    jet::host::RequestHandler handler;
    std::string line;
    while (std::getline(std::cin, line)) {
        auto request = jet::host::Json::parse(line, nullptr, false);
        jet::host::Json answer =
            request.is_discarded()
                ? jet::host::Json{{"ok", false}, {"error", "Unreadable request."}}
                : handler.Handle(request);
        std::cout << jet::host::Frame(answer) << std::flush;
    }
    return 0;
}
