// Benchmark driver for bench/library-add.sh: adds one file to a library folder
// the way a finished conversion is added, and prints the new track's id.
//
//   vm-library-add LIBRARY_FOLDER FILE
#include <cstdio>

#include "platform/musiclibrary/LocalLibrary.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vm-library-add LIBRARY_FOLDER FILE\n");
        return 2;
    }
    const std::int32_t id = musiclibrary::LocalLibrary(argv[1]).Add(argv[2]);
    std::printf("%d\n", id);
    return id > 0 ? 0 : 1;
}
