// castorel-engine: reads one Access database for the desktop program and the command line,
// answering one request per line on standard input. Running apart from them, a file that
// crashes or hangs the reader takes only this process down.
#include "jet/host/host_server.h"

#include <iostream>
#include <string>

int main() {
    std::ios::sync_with_stdio(false);
    jet::host::RequestHandler handler;
    std::string line;
    while (std::getline(std::cin, line))
        std::cout << handler.Handle(line) << std::flush;
    return 0;
}
