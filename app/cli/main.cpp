// castorel: the schema work of the desktop program, from scripts.
#include "command_table.h"
#include "descriptor_stream.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    cli::DescriptorBuffer standardOutput(1);
    std::ostream out(&standardOutput);
    return cli::Main(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), out,
                     std::cerr);
}
