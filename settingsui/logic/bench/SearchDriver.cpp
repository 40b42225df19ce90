// Benchmark driver for bench/ffmpeg-search.sh: the ffmpeg program search over
// the folders named on the command line, run on the calling thread.
//
//   vm-ffmpeg-search DEPTH FOLDER...
//
// Prints each program found ("label<TAB>path"), then one line
// "seconds=S folders=N entries=N hits=N end=E".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "settingsui/logic/FFmpegSearch.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DEPTH FOLDER...\n", argv[0]);
        return 2;
    }
    FFmpegSearch::Options options;
    const int depth = std::atoi(argv[1]);
    for (int i = 2; i < argc; ++i)
        options.roots.push_back({argv[i], depth});
    options.limits.timeLimit = std::chrono::seconds(60);
    FFmpegSearch search(
        std::move(options),
        [](const FFmpegHit &hit) { std::printf("%s\t%s\n", hit.label.c_str(), hit.path.c_str()); }, {});
    const auto start = std::chrono::steady_clock::now();
    const fw::NameSearchResult r = search.Run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const char *ends[] = {"completed", "stopped", "time-limit", "hit-limit"};
    std::printf("seconds=%.3f folders=%zu entries=%zu hits=%zu end=%s\n", seconds, r.folders, r.entries,
                r.hits, ends[static_cast<int>(r.end)]);
    return 0;
}
