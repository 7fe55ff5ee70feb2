#include "installer/app/setup_entry.h"
#include "installer/ui/display_scale.h"

int main(int argc, char *argv[]) {
    // Before the application object: the wizard follows the display's scale.
    enableDisplayScaling();
    return runSetup(argc, argv);
}
