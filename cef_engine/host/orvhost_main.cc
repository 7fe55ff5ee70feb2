// orvhost: plays the terminal's main program towards one orvbrowser renderer,
// driven by a file of host commands (see host/host_script.h).
#include <iostream>

#include "host/orvhost_app.h"

int main(int argc, char **argv) {
    return orvhost::RunOrvhost(argc, argv, std::cin, std::cout, std::cerr);
}
