/*
 * Passes the command line to runSetup, whose result becomes the exit code.
 */
#include "installer/setup_entry.h"

int main(int argc, char *argv[]) {
    return runSetup(argc, argv);
}
