#pragma once
// A search of the file system by name: a bounded walk over a few root folders
// that reports every item whose name contains a text (ASCII letter case
// ignored), folders included.
//
// The walk is bounded in every way a search the user waits for must be: each
// root has a depth limit, symbolically linked folders are never entered, a walk
// never leaves the device its root lies on, the excluded folders (the kernel's
// and the runtime's pseudo file systems by default) are never entered, and it
// ends at a time limit, at a number of hits, or as soon as stop is requested.
// Entries of a folder are visited in byte order of their names, so a search of
// the same tree always reports the same hits in the same order.
#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

struct NameSearchRoot {
    std::string path;
    // How many folder levels below the root are read: 0 reads the root's own
    // entries only.
    int maxDepth = 0;
};

struct NameSearchLimits {
    std::vector<std::string> excluded{"/proc", "/sys", "/dev", "/run"};
    std::chrono::milliseconds timeLimit{5000};
    std::size_t maxHits = 100; // hits that count
};

enum class NameSearchEnd { Completed, Stopped, TimeLimit, HitLimit };

struct NameSearchResult {
    NameSearchEnd end = NameSearchEnd::Completed;
    std::size_t folders = 0; // folders read
    std::size_t entries = 0; // entries looked at
    std::size_t hits = 0;    // hits that counted
};

struct NameSearchCallbacks {
    // Each hit's path (a folder reached through two roots is read once, so no
    // path is reported twice); true when the hit counts towards maxHits.
    std::function<bool(const std::string &path)> onHit;
    // Called with each folder before it is read, and the walk's stop token
    // (a test may hold the walk there until it is stopped).
    std::function<void(const std::string &folder, const std::stop_token &stop)> onFolder;
};

NameSearchResult SearchByName(const std::vector<NameSearchRoot> &roots, std::string_view namePart,
                              const NameSearchLimits &limits, std::stop_token stop,
                              const NameSearchCallbacks &callbacks);

// Whether path names a regular file (links followed) that this user may run.
bool IsExecutableFile(const std::string &path);

} // namespace fw
