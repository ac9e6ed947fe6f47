// A stand-in player for the packing tests: always built with debug information, and it prints a
// fixed line, so a packed copy shows that it still runs.
#include <cstdio>

int main() {
    std::puts("the packed player runs");
    return 0;
}
