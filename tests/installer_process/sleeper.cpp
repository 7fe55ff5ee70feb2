// Stands in for a running copy of the product: sleeps until it is killed.
#include <unistd.h>

int main() {
    for (;;) {
        pause();
    }
}
