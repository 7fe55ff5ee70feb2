// Stands in for a running copy of the product: sleeps until it is ended.
//   sleeper                    ends on SIGTERM like most programs
//   sleeper ignore-term        ignores SIGTERM
//   sleeper exec-on-usr1 PATH  on SIGUSR1 becomes the program at PATH, as a
//                              process does that starts another program
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

char *nextProgram = nullptr;

void becomeNextProgram(int) {
    char *argv[] = {nextProgram, nullptr};
    execv(nextProgram, argv);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "ignore-term") == 0) {
        signal(SIGTERM, SIG_IGN);
    } else if (argc > 2 && std::strcmp(argv[1], "exec-on-usr1") == 0) {
        nextProgram = argv[2];
        signal(SIGUSR1, becomeNextProgram);
    }
    for (;;) {
        pause();
    }
}
