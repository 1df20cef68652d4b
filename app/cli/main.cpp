// castorel: the schema work of the desktop program, from scripts.
#include "command_table.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    return cli::Main(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), std::cout,
                     std::cerr);
}
