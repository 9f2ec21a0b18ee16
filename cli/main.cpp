#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("Usage: keywell-cli COMMAND ...");
        return 0;
    }
    std::fputs("Usage: keywell-cli COMMAND ... (see --help)\n", stderr);
    return 2;
}
