// Stand-in for another program in the Windows tests. Copies of it run under
// names such as "orvexa.exe". Without arguments it idles for a minute (tests
// end it sooner; the limit keeps a forgotten copy from living on); with
// "crash" it dies of an access violation.
#include <windows.h>

#include <cstring>

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "crash") == 0) {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    }
    Sleep(60 * 1000);
    return 0;
}
