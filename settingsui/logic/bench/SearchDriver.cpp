// Benchmark driver for bench/ffmpeg-search.sh: the ffmpeg program search over
// the folders named on the command line.
//
//   vm-ffmpeg-search DEPTH FOLDER...
//       runs the whole search on the calling thread; prints each program found
//       ("label<TAB>path"), then one line
//       "seconds=S folders=N entries=N hits=N end=E".
//   vm-ffmpeg-search --stop-at STOP_FOLDER DEPTH FOLDER...
//       runs the search on its worker as the preferences window does and, once
//       the walk enters STOP_FOLDER, stops it the way closing the window does
//       (Cancel, then the search's end, which waits for the worker); prints
//       "stop_ms=M end=E", M being the time from Cancel until the worker is gone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "settingsui/logic/FFmpegSearch.h"

namespace {

const char *endName(fw::NameSearchEnd end) {
    const char *ends[] = {"completed", "stopped", "time-limit", "hit-limit"};
    return ends[static_cast<int>(end)];
}

int stopAt(FFmpegSearch::Options options, const std::string &stopFolder) {
    std::promise<void> entered;
    bool signalled = false; // only the worker touches it
    options.onFolder = [&](const std::string &folder, const std::stop_token &) {
        if (!signalled && folder == stopFolder) {
            signalled = true;
            entered.set_value();
        }
    };
    std::promise<FFmpegSearchResult> done;
    auto search = std::make_unique<FFmpegSearch>(
        std::move(options), [](const FFmpegHit &) {},
        [&](const FFmpegSearchResult &r) { done.set_value(r); });
    auto result = done.get_future();
    auto reached = entered.get_future();
    search->Start();
    // The walk may end before it reaches the folder: then there is nothing to stop.
    while (reached.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        if (result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            std::fprintf(stderr, "the search ended before it reached %s\n", stopFolder.c_str());
            return 1;
        }
    const auto start = std::chrono::steady_clock::now();
    search->Cancel();
    search.reset();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("stop_ms=%.3f end=%s\n", ms, endName(result.get().end));
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    std::optional<std::string> stopFolder;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--stop-at") == 0) {
        stopFolder = argv[2];
        first = 3;
    }
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: %s [--stop-at FOLDER] DEPTH FOLDER...\n", argv[0]);
        return 2;
    }
    FFmpegSearch::Options options;
    const int depth = std::atoi(argv[first]);
    for (int i = first + 1; i < argc; ++i)
        options.roots.push_back({argv[i], depth});
    options.limits.timeLimit = std::chrono::seconds(60);
    if (stopFolder)
        return stopAt(std::move(options), *stopFolder);

    FFmpegSearch search(
        std::move(options),
        [](const FFmpegHit &hit) { std::printf("%s\t%s\n", hit.label.c_str(), hit.path.c_str()); }, {});
    const auto start = std::chrono::steady_clock::now();
    const fw::NameSearchResult r = search.Run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seconds=%.3f folders=%zu entries=%zu hits=%zu end=%s\n", seconds, r.folders, r.entries,
                r.hits, endName(r.end));
    return 0;
}
