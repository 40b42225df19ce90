#pragma once
// ffmpeg as a child program of a test: making media and checking it.
#include <cstdlib>
#include <string>

namespace vmtest {

// Runs "ffmpeg -nostdin -v error -y ARGS" (ARGS as the shell reads them);
// true when it exits with 0.
inline bool ffmpeg(const std::string &args) {
    return std::system(("ffmpeg -nostdin -v error -y " + args + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace vmtest
