// Benchmark driver for bench/library-add.sh: adds one file to a library folder
// the way a finished conversion is added, and prints the new track's id; or
// reads a file's length and rates alone, as the add reads them, and prints
// them. Either way the time the work took in the process goes to standard
// error ("vm-library-add: add seconds S" / "read seconds S"), so the
// benchmark can tell it from the program's start.
//
//   vm-library-add LIBRARY_FOLDER FILE
//   vm-library-add --read FILE
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/musiclibrary/LocalLibrary.h"
#include "platform/musiclibrary/TrackProperties.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vm-library-add LIBRARY_FOLDER FILE | --read FILE\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    if (std::strcmp(argv[1], "--read") == 0) {
        const musiclibrary::TrackProperties p = musiclibrary::ReadTrackProperties(argv[2]);
        std::fprintf(stderr, "vm-library-add: read seconds %.6f\n", secondsSince(start));
        std::printf("%lld ms, %lld kbit/s, %lld Hz\n", static_cast<long long>(p.lengthMs),
                    static_cast<long long>(p.bitRateKbps), static_cast<long long>(p.sampleRate));
        return p.lengthMs > 0 ? 0 : 1;
    }
    const std::int32_t id = musiclibrary::LocalLibrary(argv[1]).Add(argv[2]);
    std::fprintf(stderr, "vm-library-add: add seconds %.6f\n", secondsSince(start));
    std::printf("%d\n", id);
    return id > 0 ? 0 : 1;
}
