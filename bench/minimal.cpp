// The reference for the door's start and memory: a minimal C++ program that sends what the door
// sends first (a clear screen, "Detecting Rip" and the RIP query) and waits for a key.
#include <unistd.h>

#include <cstdio>

int main() {
    std::fputs("\x0c" "Detecting Rip\x1b[0!", stdout);
    std::fflush(stdout);
    char c;
    return read(0, &c, 1) < 0 ? 1 : 0;
}
