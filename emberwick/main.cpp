#include <cstdio>

int main() {
    std::printf("emberwick %s\n", EMBERWICK_VERSION);
    return 0;
}
