#include <cstdio>

int main() {
    std::printf("cofferlens 0.1.0\n");
    return 0;
}
